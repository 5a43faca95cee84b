#!/bin/sh
# Rebuilds the shipped languages' data files from the Debian packages they are counted from,
# with the project's own builder. The same package versions give the same files byte for byte.
#
#   tools/regenerate_languages.sh [LANG...]    (default: every shipped language)
#
# Writes data/LANG.alp, data/LANG.lng and the four-gram tables, which are kept compressed in
# data/tables.tar.xz (eng.gl4 stays uncompressed beside them). Needs apt-get (to download the
# packages; no root needed), dpkg-deb, gzip, sed, tar, xz and python3 (for the text of HTML pages).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAPIR_BUILD_DIR:-"$root/build-regenerate"}
languages=${*:-"eng deu fra spa ita por pol rus nld swe dan nob fin ces hun ron tur ell ukr"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

office_help=4:7.4.7-1+deb12u14

# The corpus packages, pinned to the versions the shipped tables were counted from.
packages() {
  case $1 in
    eng) echo "fortunes=1:1.99.1-7.3 fortunes-min=1:1.99.1-7.3" ;;
    deu) echo "fortunes-de=0.35-1" ;;
    fra) echo "manpages-fr=4.18.1-1 debian-reference-fr=2.100" ;;
    spa) echo "fortunes-es=1.36 debian-reference-es=2.100 manpages-es=4.18.1-1" ;;
    ita) echo "debian-reference-it=2.100 manpages-it=4.18.1-1 manpages-it-dev=4.18.1-1 debian-faq-it=11.1 maint-guide-it=1.2.53" ;;
    por) echo "fortunes-br=20220821 debian-reference-pt=2.100 manpages-pt-br=4.18.1-1 manpages-pt-br-dev=4.18.1-1 debian-reference-pt-br=2.100" ;;
    pol) echo "fortunes-pl=0.0.20130525-3 manpages-pl=1:4.18.1-1" ;;
    rus) echo "fortunes-ru=1.52-3.1" ;;
    nld) echo "manpages-nl=4.18.1-1 manpages-nl-dev=4.18.1-1 libreoffice-help-nl=$office_help" ;;
    swe) echo "manpages-sv=4.18.1-1 libreoffice-help-sv=$office_help gnome-user-docs=43.0-2" ;;
    dan) echo "manpages-da=4.18.1-1 manpages-da-dev=4.18.1-1 libreoffice-help-da=$office_help gnome-user-docs=43.0-2" ;;
    nob) echo "manpages-nb=4.18.1-1 debian-handbook=11.20220922" ;;
    fin) echo "manpages-fi=4.18.1-1 libreoffice-help-fi=$office_help gnome-user-docs=43.0-2" ;;
    ces) echo "manpages-cs=4.18.1-1 manpages-cs-dev=4.18.1-1 fortunes-cs=2.0.9-1.1 libreoffice-help-cs=$office_help installation-guide-amd64=20230508+deb12u1" ;;
    hun) echo "manpages-hu=1:4.18.1-1 libreoffice-help-hu=$office_help gnome-user-docs=43.0-2" ;;
    tur) echo "libreoffice-help-tr=$office_help gnome-user-docs=43.0-2" ;;
    ell) echo "manpages-el=4.18.1-1 libreoffice-help-el=$office_help gnome-user-docs=43.0-2" ;;
    ukr) echo "manpages-uk=4.18.1-1 manpages-uk-dev=4.18.1-1 gnome-user-docs=43.0-2" ;;
    ron) echo "manpages-ro=4.18.1-1 installation-guide-amd64=20230508+deb12u1 debian-handbook=11.20220922 gnome-user-docs=43.0-2" ;;
    *) echo "unknown language: $1" >&2; exit 2 ;;
  esac
}

# Downloads a package at its version and unpacks it into $work/root.
fetch() {
  mkdir -p "$work/debs" "$work/root"
  (cd "$work/debs" && apt-get download -q "$1" >/dev/null 2>&1) || {
    echo "cannot download $1 (run apt-get update, or the version has left the archive)" >&2
    exit 1
  }
  for deb in "$work"/debs/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
  rm -f "$work"/debs/*.deb
}

# The regular files (no symlinks, no fortune indexes) under a folder, in a fixed order, one a
# line; names matching the extended pattern $2 are left out.
files_under() {
  find "$work/root/$1" -type f ! -name '*.dat' | LC_ALL=C sort | grep -Ev "${2:-^$}" || true
}

# Manual pages, decompressed into $work/man, in a fixed order.
man_pages() {
  mkdir -p "$work/man"
  files_under "$1" | while read -r page; do
    out="$work/man/$(echo "$page" | sed "s|$work/root/||; s|/|_|g; s|\.gz$||")"
    case $page in *.gz) gzip -dc "$page" >"$out" ;; *) cp "$page" "$out" ;; esac
    echo "$out"
  done
}

plain_gz() {
  gzip -dc "$work/root/$1" >"$work/$(basename "$1" .gz)"
  echo "$work/$(basename "$1" .gz)"
}

# The prose of the HTML or Mallard pages under a folder, in a fixed order, as one text file.
pages_text() {
  out="$work/$(echo "$1" | tr / _).txt"
  find "$work/root/$1" -type f \( -name '*.html' -o -name '*.page' \) | LC_ALL=C sort |
    tr '\n' '\0' | xargs -0 python3 "$root/tools/html_text.py" >"$out"
  echo "$out"
}

# Romanian's comma-below letters ș ț as the cedilla letters ş ţ that the DOS pages hold (texts
# use either), in place.
cedilla_letters() {
  for file in "$@"; do sed -i 's/ș/ş/g; s/ț/ţ/g; s/Ș/Ş/g; s/Ț/Ţ/g' "$file"; done
}

# Turkish capitals lower-cased as Turkish does (I to ı, İ to i), in place; for plain text only,
# since roff's own I (.IP, \fI) must stay.
turkish_capitals() {
  for file in "$@"; do sed -i 's/I/ı/g; s/İ/i/g' "$file"; done
}

cmake -S "$root" -B "$build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target tapir-language -j4 >/dev/null
builder="$build/tools/tapir-language"
mkdir -p "$work/out" "$work/tables"
if [ -f "$root/data/tables.tar.xz" ]; then tar -xJf "$root/data/tables.tar.xz" -C "$work/tables"; fi

for lang in $languages; do
  rm -rf "$work/root" "$work/man"
  for package in $(packages "$lang"); do fetch "$package"; done
  fortunes=/usr/share/games/fortunes
  labels="$work/labels.txt"
  case $lang in
    eng)
      # The English prose collections: not the pictures (ascii-art), the Latin and French
      # sayings (translate-me), the program snippets (perl), the chat logs and computer jargon
      # (computers, debian, linux, linuxcookie, knghtbrd), the dictionary entries (definitions),
      # the verse (songs-poems), the Star Trek and Zippy lines. Contractions, names, and words
      # with digits or signs are left out.
      set --
      for name in art cookie disclaimer drugs education ethnic food fortunes goedel humorists \
        kids law literature love magic medicine men-women miscellaneous news paradoxum people \
        pets platitudes politics pratchett riddles science sports tao wisdom work; do
        set -- "$@" "$work/root$fortunes/$name"
      done
      "$builder" -q -A "$root/data/eng.alp" --table-only --drop-apostrophe-words --prose-only \
        --drop-names -o "$work/out" eng --fortunes "$@"
      ;;
    deu)
      printf '%s\n' "Tempo    :" "Anschl./min" "Unruhe   :" "Fehler   :" >"$labels"
      # shellcheck disable=SC2046  # one file name a word
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzäöüß" -c 437 -t "Deutsch" -k de -L "$labels" \
        --prose-only --drop-english-lines -o "$work/out" deu --fortunes $(files_under "$fortunes/de" '/asciiart$')
      ;;
    fra)
      printf '%s\n' "vitesse  :" "car./min" "irrégul. :" "erreurs  :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzàâçéèêëîïôùûüÿ" -c 437 -t "Français" -k fr \
        -L "$labels" --drop-apostrophe-words --prose-only --drop-english-lines --drop-literals -o "$work/out" fra \
        --roff $(man_pages /usr/share/man/fr) \
        --plain "$(plain_gz /usr/share/debian-reference/debian-reference.fr.txt.gz)"
      ;;
    spa)
      printf '%s\n' "velocidad:" "puls./min" "irregular:" "errores  :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzáéíñóúü" -c 437 -t "Español" -k es -L "$labels" \
        --prose-only --drop-english-lines --drop-literals -o "$work/out" spa --fortunes $(files_under "$fortunes/es" '/off/') \
        --roff $(man_pages /usr/share/man/es) \
        --plain "$(plain_gz /usr/share/debian-reference/debian-reference.es.txt.gz)"
      ;;
    ita)
      printf '%s\n' "velocità :" "batt./min" "irregol. :" "errori   :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzàèéìòù" -c 437 -t "Italiano" -k it -L "$labels" \
        --drop-apostrophe-words --prose-only --drop-english-lines --drop-literals -o "$work/out" ita \
        --roff $(man_pages /usr/share/man/it) \
        --plain "$(plain_gz /usr/share/debian-reference/debian-reference.it.txt.gz)" \
        "$(plain_gz /usr/share/doc/debian/FAQ/debian-faq.it.txt.gz)" \
        "$(plain_gz /usr/share/doc/maint-guide-it/maint-guide.it.txt.gz)"
      ;;
    por)
      printf '%s\n' "velocid. :" "toques/min" "irregular:" "erros    :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzáàâãçéêíóôõú" -c 850 -t "Português" -k br \
        -L "$labels" --prose-only --drop-english-lines --drop-literals -o "$work/out" por --fortunes $(files_under "$fortunes") \
        --roff $(man_pages /usr/share/man/pt_BR) \
        --plain "$(plain_gz /usr/share/debian-reference/debian-reference.pt.txt.gz)" \
        "$(plain_gz /usr/share/debian-reference/debian-reference.pt-br.txt.gz)"
      ;;
    pol)
      printf '%s\n' "tempo    :" "znaków/min" "nierówn. :" "błędy    :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyząćęłńóśźż" -c 852 -t "Polski" -k pl -L "$labels" \
        --prose-only --drop-english-lines --drop-literals -o "$work/out" pol --fortunes $(files_under "$fortunes/pl") \
        --roff $(man_pages /usr/share/man/pl)
      ;;
    rus)
      printf '%s\n' "скорость :" "зн./мин" "неровн.  :" "ошибки   :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "абвгдежзийклмнопрстуфхцчшщъыьэюяё" -c 866 -t "Русский" -k ru -L "$labels" \
        --prose-only --drop-english-lines -o "$work/out" rus --fortunes $(files_under "$fortunes/ru")
      ;;
    nld)
      printf '%s\n' "snelheid :" "aansl./min" "onregelm.:" "fouten   :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyz" -c 850 -t "Nederlands" -k nl -L "$labels" \
        --prose-only --drop-english-lines --drop-literals -o "$work/out" nld --roff $(man_pages /usr/share/man/nl) \
        --plain "$(pages_text /usr/share/libreoffice/help/nl)"
      ;;
    swe)
      printf '%s\n' "hastighet:" "tecken/min" "ojämnhet :" "fel      :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzåäö" -c 850 -t "Svenska" -k se -L "$labels" \
        --prose-only --drop-english-lines --drop-literals -o "$work/out" swe --roff $(man_pages /usr/share/man/sv) \
        --plain "$(pages_text /usr/share/libreoffice/help/sv)" "$(pages_text /usr/share/help/sv)"
      ;;
    dan)
      printf '%s\n' "hastighed:" "tegn/min" "ujævnhed :" "fejl     :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzæøå" -c 850 -t "Dansk" -k dk -L "$labels" \
        --prose-only --drop-english-lines --drop-literals -o "$work/out" dan --roff $(man_pages /usr/share/man/da) \
        --plain "$(pages_text /usr/share/libreoffice/help/da)" "$(pages_text /usr/share/help/da)"
      ;;
    nob)
      printf '%s\n' "hastighet:" "tegn/min" "ujevnhet :" "feil     :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzæøå" -c 850 -t "Norsk bokmål" -k no -L "$labels" \
        --prose-only --drop-english-lines --drop-literals -o "$work/out" nob --roff $(man_pages /usr/share/man/nb) \
        --plain "$(pages_text /usr/share/doc/debian-handbook/html/nb-NO)"
      ;;
    fin)
      printf '%s\n' "nopeus   :" "merkkiä/min" "epätasa. :" "virheet  :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzäö" -c 850 -t "Suomi" -k fi -L "$labels" \
        --prose-only --drop-english-lines --drop-literals -o "$work/out" fin --roff $(man_pages /usr/share/man/fi) \
        --plain "$(pages_text /usr/share/libreoffice/help/fi)" "$(pages_text /usr/share/help/fi)"
      ;;
    ces)
      printf '%s\n' "rychlost :" "úhozů/min" "nerovnom.:" "chyby    :" >"$labels"
      # The Czech fortunes but for the Slovak ones (klasik-sk) and the Linux mailing list (lkml).
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzáčďéěíňóřšťúůýž" -c 852 -t "Čeština" -k cz \
        -L "$labels" --prose-only --drop-english-lines --drop-literals -o "$work/out" ces \
        --roff $(man_pages /usr/share/man/cs) \
        --fortunes $(files_under "$fortunes/cs" '/(klasik-sk|lkml)$') \
        --plain "$(pages_text /usr/share/libreoffice/help/cs)" \
        "$(pages_text /usr/share/doc/installation-guide-amd64/cs)"
      ;;
    hun)
      printf '%s\n' "sebesség :" "leütés/perc" "egyenetl.:" "hibák    :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzáéíóöőúüű" -c 852 -t "Magyar" -k hu -L "$labels" \
        --prose-only --drop-english-lines --drop-literals -o "$work/out" hun --roff $(man_pages /usr/share/man/hu) \
        --plain "$(pages_text /usr/share/libreoffice/help/hu)" "$(pages_text /usr/share/help/hu)"
      ;;
    ron)
      printf '%s\n' "viteză   :" "taste/min" "neregulat:" "erori    :" >"$labels"
      set -- $(man_pages /usr/share/man/ro)
      manuals="$*"
      set -- "$(pages_text /usr/share/doc/installation-guide-amd64/ro)" \
        "$(pages_text /usr/share/doc/debian-handbook/html/ro-RO)" "$(pages_text /usr/share/help/ro)"
      # shellcheck disable=SC2086
      cedilla_letters $manuals "$@"
      # shellcheck disable=SC2086
      "$builder" -q -a "abcdefghijklmnopqrstuvwxyzăâîşţ" -c 852 -t "Română" -k ro -L "$labels" \
        --prose-only --drop-english-lines --drop-literals -o "$work/out" ron --roff $manuals --plain "$@"
      ;;
    tur)
      printf '%s\n' "hız      :" "vuruş/dak" "düzensiz :" "hatalar  :" >"$labels"
      set -- "$(pages_text /usr/share/libreoffice/help/tr)" "$(pages_text /usr/share/help/tr)"
      turkish_capitals "$@"
      "$builder" -q -a "abcçdefgğhıijklmnoöprsştuüvyz" -c 857 -t "Türkçe" -k tr -L "$labels" \
        --prose-only --drop-english-lines -o "$work/out" tur --plain "$@"
      ;;
    ell)
      printf '%s\n' "ταχύτητα :" "πλήκτ./λεπ" "ανωμαλία :" "λάθη     :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "αβγδεζηθικλμνξοπρσςτυφχψωάέήίόύώϊϋ" -c 737 -t "Ελληνικά" -k gr \
        -L "$labels" --prose-only --drop-english-lines --drop-literals -o "$work/out" ell \
        --roff $(man_pages /usr/share/man/el) \
        --plain "$(pages_text /usr/share/libreoffice/help/el)" "$(pages_text /usr/share/help/el)"
      ;;
    ukr)
      printf '%s\n' "швидкість:" "зн./хв" "нерівн.  :" "помилки  :" >"$labels"
      # shellcheck disable=SC2046
      "$builder" -q -a "абвгґдеєжзиіїйклмнопрстуфхцчшщьюя" -c 1125 -t "Українська" -k ua \
        -L "$labels" --prose-only --drop-english-lines --drop-literals -o "$work/out" ukr \
        --roff $(man_pages /usr/share/man/uk) --plain "$(pages_text /usr/share/help/uk)"
      ;;
  esac
  if [ "$lang" = eng ]; then
    cp "$work/out/eng.gl4" "$root/data/eng.gl4"
  else
    cp "$work/out/$lang.alp" "$work/out/$lang.lng" "$root/data/"
    cp "$work/out/$lang.gl4" "$work/tables/"
  fi
done

# One archive, reproducible: names sorted, times, owners and modes fixed.
if ls "$work/tables/"*.gl4 >/dev/null 2>&1; then
  (cd "$work/tables" && LC_ALL=C tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner \
    --mode=0644 -cf - ./*.gl4 | xz -9 -T1 -c >"$root/data/tables.tar.xz")
  (cd "$work/tables" && sha256sum ./*.gl4) | sed 's|\./||' >"$root/data/tables.sha256"
fi
