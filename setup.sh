#!/usr/bin/env bash
# Tapir set-up: installs the Debian packages that are missing, builds, and then either starts the
# trainer with the English data (`run`, the default) or runs every test (`test`), once in a
# normal build and once with AddressSanitizer and UndefinedBehaviorSanitizer, then the unit
# tests of an arm64 cross build under emulation (see arm64_cross_test), then each fuzz target for
# 30 s. `fuzz [seconds]` runs only the fuzz targets, each for the given time (default 300).
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
packages=(build-essential cmake pkg-config libncurses-dev libasound2-dev libsndfile1-dev libmpfr-dev
  zlib1g-dev liblzma-dev libbz2-dev libsqlite3-dev)
if [ "$mode" = test ] || [ "$mode" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [ "$mode" = test ]; then
  packages+=(libgtest-dev libgmock-dev libvterm-dev libhunspell-dev wamerican
    wngerman wfrench wspanish witalian wportuguese wpolish hunspell-ru wdutch wswedish wdanish
    wnorwegian libvoikko-dev voikko-fi hunspell-cs hunspell-hu hunspell-ro hunspell-tr hunspell-el
    hunspell-uk groff-base lintian)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "Tapir needs these Debian packages. Install them as root with:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
# Every build that is tested says so itself, since a folder's cache may keep BUILD_TESTING=OFF
# from `run`; and a build in which ctest finds no test fails instead of passing.
run_tests() {  # run_tests <dir>
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"
}
build() {  # build <dir> [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}

# --- arm64 cross build -------------------------------------------------------------------------
# On an amd64 machine, `test` also builds Tapir for arm64 with Debian's cross compiler against the
# arm64 development packages (installed beside the native ones) and runs the unit tests under
# qemu-user. The end-to-end tests stay native; the arm64 build has its sound (ALSA's and
# libsndfile's arm64 headers), and its speaker's tests play through the arm64 libasound.
arm64_packages=(g++-aarch64-linux-gnu qemu-user libstdc++6:arm64 libncurses-dev:arm64
  libmpfr-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 zlib1g-dev:arm64 liblzma-dev:arm64
  libbz2-dev:arm64 libsqlite3-dev:arm64 libasound2-dev:arm64 libsndfile1-dev:arm64)
arm64_cross_test() {
  if [ "$(dpkg --print-architecture)" != amd64 ]; then
    echo "setup.sh: no arm64 cross build on $(dpkg --print-architecture)"
    return
  fi
  local add_arch=no
  dpkg --print-foreign-architectures | grep -qx arm64 || add_arch=yes
  local missing=()
  for p in "${arm64_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ $add_arch = yes ] || [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" != 0 ]; then
      echo "The arm64 cross build needs these Debian packages. Install them as root with:" >&2
      [ $add_arch = no ] || echo "  dpkg --add-architecture arm64" >&2
      echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
    [ $add_arch = no ] || dpkg --add-architecture arm64
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  build build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake -DTAPIR_SOUND=ON -DBUILD_TESTING=ON
  run_tests build-arm64
}
# -----------------------------------------------------------------------------------------------

# --- fuzzing -----------------------------------------------------------------------------------
# The libFuzzer targets of tests/fuzz, built with clang and the sanitizers, run side by side, each
# from a copy of its seed corpus with its own dictionary, else the one of number forms. An input
# that makes a target fail is kept in tests/fuzz/regressions/<target>/, which the ordinary test
# suite replays.
fuzz_targets=(text_reader alphabet settings generator utf8 key_reader wiki_text)
fuzz_dict() {  # the target's own dictionary, else the one of number forms
  if [ -f tests/fuzz/"$1".dict ]; then echo tests/fuzz/"$1".dict; else echo tests/fuzz/numbers.dict; fi
}
run_fuzz() {  # run_fuzz <seconds per target>
  local seconds=$1
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTAPIR_FUZZ=ON -DBUILD_TESTING=OFF
  cmake --build build-fuzz -j "$jobs" --target "${fuzz_targets[@]/#/fuzz_}"
  local work
  work=$(mktemp -d)
  local pids=()
  for t in "${fuzz_targets[@]}"; do
    mkdir -p "$work/$t/corpus"
    cp tests/fuzz/corpus/"$t"/* "$work/$t/corpus/"
    build-fuzz/tests/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=20 -max_len=20000 \
      -dict="$(fuzz_dict "$t")" -artifact_prefix="$work/$t/" "$work/$t/corpus" \
      >"$work/$t/log" 2>&1 &
    pids+=($!)
  done
  local failed=0
  for i in "${!fuzz_targets[@]}"; do
    local t=${fuzz_targets[$i]}
    if wait "${pids[$i]}"; then
      echo "fuzz_$t: $(grep -E '^Done' "$work/$t/log" || echo done)"
    else
      failed=1
      mkdir -p tests/fuzz/regressions/"$t"
      for input in "$work/$t"/crash-* "$work/$t"/timeout-* "$work/$t"/leak-* "$work/$t"/oom-*; do
        [ -e "$input" ] && cp "$input" tests/fuzz/regressions/"$t"/
      done
      tail -n 40 "$work/$t/log" >&2
      echo "fuzz_$t FAILED; its input is kept in tests/fuzz/regressions/$t/" >&2
    fi
  done
  rm -rf "$work"
  return $failed
}
# -----------------------------------------------------------------------------------------------

case "$mode" in
  run)
    build build -DBUILD_TESTING=OFF
    cd data
    exec ../build/tapir eng
    ;;
  test)
    build build -DBUILD_TESTING=ON
    run_tests build
    build build-sanitize -DTAPIR_SANITIZE=ON -DBUILD_TESTING=ON
    run_tests build-sanitize
    arm64_cross_test
    run_fuzz 30
    ;;
  fuzz)
    run_fuzz "${2:-300}"
    ;;
  *)
    echo "usage: $0 [run|test|fuzz [seconds]]" >&2
    exit 2
    ;;
esac
