#!/usr/bin/env bash
# Tapir set-up: installs the Debian packages that are missing, builds, and then either starts the
# trainer with the English data (`run`, the default) or runs every test (`test`), once in a
# normal build and once with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
packages=(build-essential cmake pkg-config libncurses-dev libsdl2-dev libmpfr-dev)
if [ "$mode" = test ]; then
  packages+=(libgtest-dev libgmock-dev libvterm-dev libsndfile1-dev wamerican)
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
build() {  # build <dir> [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  run)
    build build -DBUILD_TESTING=OFF
    cd data
    exec ../build/tapir eng
    ;;
  test)
    build build
    ctest --test-dir build --output-on-failure -j "$jobs"
    build build-sanitize -DTAPIR_SANITIZE=ON
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
