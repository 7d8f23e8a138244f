#!/usr/bin/env bash
# The resident PDF text extractor against the outside converter and pdfgrep,
# each ratio measured in this run (minimum of three warm runs):
#   1,000 generated PDFs of 1-4 pages of real text (licences and package
#   documentation), first search without the cache: against quelvano-search
#   with pdf_converter = pdftotext, and against pdfgrep -r
#   the real manuals (FOLDER): the same, for a word no document holds and for
#   a word on the first page of nearly every one
#   (10,000 such PDFs are put into the text cache for compare_run.sh)
#   the peak memory of the extractor and of pdftotext on a 2,000-page document
# and checks that both ways give the same found, not found and failed documents
# for a table of phrases, on every document of both sets.
# Usage: bench/compare_pdf.sh MANUALS-FOLDER  (run by bench/compare.sh; WORD,
# FIRST_WORD and AGREEMENT=0 as said below)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build-bench}"
search="$build/src/app/quelvano-search"
extractor="$build/src/app/quelvano-pdftext"
manuals="$1"
. "$root/bench/timing.sh"
base="${TMPDIR:-/tmp}/quelvano-bench"
word="${WORD:-parolachenoncè}"
first="${FIRST_WORD:-the}"

# Real text: the licences and the copyright files of the installed packages.
text="$base/licences.txt"
small="$base/small-pdf"
many="$base/many-pdf"
big="$base/big-pdf"
if [ ! -e "$base/.pdf-complete" ]; then
  rm -rf "$small" "$many" "$big"
  mkdir -p "$small" "$many" "$big"
  # (head ends the readers early: their broken pipe is no failure)
  { cat /usr/share/common-licenses/*; find /usr/share/doc -name copyright | sort | xargs cat; } 2> /dev/null |
    head -c 20000000 > "$text" || true
  "$build/bench/make_corpus" "$small" 1000 pdf "$text"
  for d in $(seq -w 0 9); do
    mkdir -p "$many/d$d"
    "$build/bench/make_corpus" "$many/d$d" 1000 pdf "$text"
  done
  "$build/bench/make_corpus" "$big" 1 pdf "$text" 2000
  touch "$base/.pdf-complete"
fi

# The outside converter's way: a copy of the program with no extractor beside
# it, only the launcher that confines the converter.
converter_path="$base/converter-path"
mkdir -p "$converter_path"
cp "$search" "$converter_path/quelvano-search"
cp "$build/src/app/quelvano-confine" "$converter_path/quelvano-confine"
echo "pdf_converter = pdftotext" > "$converter_path/quelvano.conf"
conv="$converter_path/quelvano-search"

export XDG_CACHE_HOME="$base/cache-pdf"
printf '\n%s generated PDFs of 1-4 pages, %s manuals (%s MB), %s PDFs for the cache\n' \
  "$(find "$small" -name '*.pdf' | wc -l)" "$(find "$manuals" -iname '*.pdf' | wc -l)" \
  "$(du -sm "$manuals" | cut -f1)" "$(find "$many" -name '*.pdf' | wc -l)"

q_small=$(best_of_three "$search" -q --no-cache -e pdf -- "$word" "$small")
c_small=$(best_of_three "$conv" -q --no-cache -e pdf -- "$word" "$small")
g_small=$(best_of_three pdfgrep -r -l -i --include '*.pdf' -- "$word" "$small")
q_man=$(best_of_three "$search" -q --no-cache -e pdf -- "$word" "$manuals")
c_man=$(best_of_three "$conv" -q --no-cache -e pdf -- "$word" "$manuals")
# The manuals whose first page holds the word.
first_page="$base/first-page"
rm -rf "$first_page" && mkdir -p "$first_page"
for f in "$manuals"/*.pdf; do
  if pdftotext -l 1 -layout "$f" - 2> /dev/null | grep -qiF -- "$first"; then
    cp "$f" "$first_page/"
  fi
done
on_first=$(find "$first_page" -name '*.pdf' | wc -l)
q_first=$(best_of_three "$search" -q --no-cache -e pdf -- "$first" "$first_page")
c_first=$(best_of_three "$conv" -q --no-cache -e pdf -- "$first" "$first_page")

"$search" -q -e pdf -- "$word" "$many" > /dev/null 2>&1 || true

peak() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1; }
peak_extractor=$(peak "$extractor" "$big/documento-0.pdf")
peak_pdftotext=$(peak pdftotext -layout "$big/documento-0.pdf" -)

echo
line "small PDFs: extractor / outside converter" "$q_small" "$c_small" 0.3
line "small PDFs: extractor / pdfgrep -r" "$q_small" "$g_small" 0.6
line "manuals: extractor / outside converter" "$q_man" "$c_man" 1.0
line "$on_first manuals, \"$first\" on page 1: extractor / conv." "$q_first" "$c_first" 0.2
printf '%-48s %8s KB (pdftotext: %s KB)\n' "2,000 pages: peak memory of the extractor" \
  "$peak_extractor" "$peak_pdftotext"

# The same outcome both ways: found documents on standard output, the others
# on standard error with their reasons (AGREEMENT=0 leaves it out).
[ "${AGREEMENT:-1}" = 1 ] || exit 0
phrases=("documento numero 7" "GNU General Public License" "Copyright" "warranty"
  "Permission is hereby granted" "R Core Team" "TeX" "$word" "the")
differences=0
checks=0
for folder in "$small" "$manuals"; do
  for phrase in "${phrases[@]}"; do
    for options in "" "-c" "-w"; do
      # shellcheck disable=SC2086
      a=$("$search" -q --no-cache $options -e pdf -- "$phrase" "$folder" 2>&1 | sort || true)
      # shellcheck disable=SC2086
      b=$("$conv" -q --no-cache $options -e pdf -- "$phrase" "$folder" 2>&1 | sort || true)
      checks=$((checks + 1))
      if [ "$a" != "$b" ]; then
        differences=$((differences + 1))
        echo "differs: \"$phrase\" $options in $folder"
        diff <(echo "$a") <(echo "$b") | head -n 10
      fi
    done
  done
done
echo "agreement: $checks searches of $(find "$small" "$manuals" -iname '*.pdf' | wc -l) PDFs each" \
  "way, $differences with a different outcome"
