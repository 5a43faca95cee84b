#!/bin/sh
# Regenerates data/eng.gl4 from the English prose collections of Debian's fortunes package.
# The same package version gives the same table byte for byte.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAPIR_BUILD_DIR:-"$root/build-regenerate"}
corpus_dir=/usr/share/games/fortunes

# Every collection of the fortunes and fortunes-min packages except the pictures (ascii-art),
# the Latin and French sayings (translate-me) and the program snippets (perl).
collections="art computers cookie debian definitions disclaimer drugs education ethnic food
fortunes goedel humorists kids knghtbrd law linux linuxcookie literature love magic medicine
men-women miscellaneous news paradoxum people pets platitudes politics pratchett riddles
science songs-poems sports startrek tao wisdom work zippy"

missing=0
for name in $collections; do
  [ -r "$corpus_dir/$name" ] || missing=1
done
if [ "$missing" -ne 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get install -y fortunes
  else
    echo "The corpus is missing; install it with: sudo apt-get install fortunes" >&2
    exit 1
  fi
fi

files=
for name in $collections; do
  files="$files $corpus_dir/$name"
done

cmake -S "$root" -B "$build" -DBUILD_TESTING=OFF
cmake --build "$build" --target fourgram_count -j2
# shellcheck disable=SC2086  # the file list is meant to split into words
"$build/tools/fourgram_count" "$root/data/eng.alp" "$root/data/eng.gl4" $files
