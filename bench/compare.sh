#!/usr/bin/env bash
# Times quelvano-search against the usual tools on the same documents and the
# same word, warm cache, minimum of three runs, and prints the ratios:
#   PDF   against pdfgrep -r, and against pdftotext -layout alone in two jobs
#   ODF   against odt2txt | grep over two parallel jobs
#   .txt  against ugrep -r
# Usage: bench/compare.sh [FOLDER]   (WORD=... chooses the word; by default one
# that no document holds, so that every tool reads every document whole).
# Without FOLDER a corpus is made once in $TMPDIR/quelvano-bench/corpus: PDF
# manuals and text files that Debian packages install, OpenDocument files made
# by make_corpus. Run through scripts/bench-compare, which builds everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build-bench}"
search="$build/src/app/quelvano-search"
word="${WORD:-parolachenoncè}"

corpus="${1:-}"
if [ -z "$corpus" ]; then
  corpus="${TMPDIR:-/tmp}/quelvano-bench/corpus"
  if [ ! -e "$corpus/.complete" ]; then
    rm -rf "$corpus"
    mkdir -p "$corpus/pdf" "$corpus/odf" "$corpus/txt"
    # 90 real manuals, the same ones on every machine with the same packages.
    find /usr/share/doc -name '*.pdf' -size +20k | sort | head -n 90 |
      while read -r f; do cp "$f" "$corpus/pdf/$(echo "${f#/usr/share/doc/}" | tr / _)"; done
    # 1,060 real texts: the .txt files of the package documentation, then
    # copyright files, which are text without an extension.
    { find /usr/share/doc -name '*.txt' -size -2M; find /usr/share/doc -name copyright; } |
      sort | head -n 1060 |
      while read -r f; do cp "$f" "$corpus/txt/$(echo "${f#/usr/share/doc/}" | tr / _ | sed 's/\.txt$//').txt"; done
    "$build/bench/make_corpus" "$corpus/odf" 650
    touch "$corpus/.complete"
  fi
fi

count() { find "$corpus" -type f -iname "*.$1" | wc -l; }

# Minimum wall time of three runs after one to warm the cache, in seconds.
best_of_three() {
  "$@" > /dev/null 2>&1 || true
  local best=""
  for _ in 1 2 3; do
    local start end t
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

pdftotext_alone() {
  find "$corpus" -type f -iname '*.pdf' -print0 |
    xargs -0 -P 2 -n 1 sh -c 'pdftotext -layout "$0" /dev/null'
}
odt2txt_loop() {
  find "$corpus" -type f -iname '*.odt' -print0 |
    WORD="$word" xargs -0 -P 2 -n 1 sh -c 'odt2txt "$0" | grep -q -i -- "$WORD"'
}

printf 'Corpus %s: %s PDF, %s OpenDocument, %s text files; word "%s"\n' \
  "$corpus" "$(count pdf)" "$(count odt)" "$(count txt)" "$word"

q_pdf=$(best_of_three "$search" -q -e pdf -- "$word" "$corpus")
pdfgrep_t=$(best_of_three pdfgrep -r -l -i --include '*.pdf' -- "$word" "$corpus")
floor_pdf=$(best_of_three pdftotext_alone)
q_odf=$(best_of_three "$search" -q -e odt -- "$word" "$corpus")
odt2txt_t=$(best_of_three odt2txt_loop)
q_txt=$(best_of_three "$search" -q -e txt -- "$word" "$corpus")
ugrep_t=$(best_of_three ugrep -r -l -i --include='*.txt' -- "$word" "$corpus")

line() {  # label, ours, theirs, target
  local ratio
  ratio=$(echo "$2 / $3" | bc -l)
  printf '%-48s %8.3f s / %8.3f s = %6.3f  (target <= %s) %s\n' "$1" "$2" "$3" "$ratio" "$4" \
    "$( [ "$(echo "$ratio <= $4" | bc -l)" = 1 ] && echo ok || echo 'ABOVE TARGET')"
}
echo
line "PDF: quelvano-search / pdfgrep -r" "$q_pdf" "$pdfgrep_t" 0.8
line "PDF: quelvano-search / pdftotext -layout, 2 jobs" "$q_pdf" "$floor_pdf" 1.15
line "ODF: quelvano-search / odt2txt | grep, 2 jobs" "$q_odf" "$odt2txt_t" 0.1
line ".txt: quelvano-search / ugrep -r" "$q_txt" "$ugrep_t" 3
