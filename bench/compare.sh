#!/usr/bin/env bash
# Times quelvano-search against the usual tools on the same documents and the
# same word, warm cache, minimum of three runs, and prints the ratios:
#   PDF   against pdfgrep -r, and against pdftotext -layout alone in two jobs
#         (text cache off); filling the cache against no cache; a warm cache
#         against pdfgrep -r; the cache's size against the PDF files' size
#   ODF   against odt2txt | grep over two parallel jobs
#   DOCX  against docx2txt | grep over two parallel jobs
#   .txt  against ugrep -r: a rare word and a common one on real texts, and
#         100,000 small files all holding the word or none
#   -a    accents ignored against the same search without: real texts, ODF,
#         PDF from the warm cache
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

. "$root/bench/corpus.sh"
corpus="${1:-}"
if [ -z "$corpus" ]; then
  corpus=$(bench_corpus "$build")
fi

count() { find "$corpus" -type f -iname "*.$1" | wc -l; }

# 100,000 small text files in 1,000 folders, every one holding the word
# "comune": the fixed cost of each document, with every document found or none.
many="${TMPDIR:-/tmp}/quelvano-bench/many"
if [ ! -e "$many/.complete" ]; then
  rm -rf "$many"
  for d in $(seq -w 0 999); do
    mkdir -p "$many/d$d"
    for f in $(seq -w 0 99); do
      printf 'riga uno del documento %s%s\nla parola comune sta qui\nfine\n' "$d" "$f" > "$many/d$d/f$f.txt"
    done
  done
  touch "$many/.complete"
fi

. "$root/bench/timing.sh"

pdftotext_alone() {
  find "$corpus" -type f -iname '*.pdf' -print0 |
    xargs -0 -P 2 -n 1 sh -c 'pdftotext -layout "$0" /dev/null'
}
odt2txt_loop() {
  find "$corpus" -type f -iname '*.odt' -print0 |
    WORD="$word" xargs -0 -P 2 -n 1 sh -c 'odt2txt "$0" | grep -q -i -- "$WORD"'
}

docx2txt_loop() {
  find "$corpus" -type f -iname '*.docx' -print0 |
    WORD="$word" xargs -0 -P 2 -n 1 sh -c 'docx2txt "$0" - | grep -q -i -- "$WORD"'
}

printf 'Corpus %s: %s PDF, %s OpenDocument, %s Word, %s text files; word "%s"\n' \
  "$corpus" "$(count pdf)" "$(count odt)" "$(count docx)" "$(count txt)" "$word"

# The PDF text cache of these runs lives here, apart from the user's.
export XDG_CACHE_HOME="${TMPDIR:-/tmp}/quelvano-bench/cache-home"
clear_cache() { "$search" --clear-cache; }
# Without the cache and filling an empty one, in turns (so that both meet the
# same machine), minimum of five each.
"$search" -q --no-cache -e pdf -- "$word" "$corpus" > /dev/null 2>&1 || true
q_pdf="" q_pdf_cold=""
for _ in 1 2 3 4 5; do
  q_pdf=$(min "$q_pdf" "$(time_one "$search" -q --no-cache -e pdf -- "$word" "$corpus")")
  clear_cache
  q_pdf_cold=$(min "$q_pdf_cold" "$(time_one "$search" -q -e pdf -- "$word" "$corpus")")
done
q_pdf_warm=$(best_of_three "$search" -q -e pdf -- "$word" "$corpus")
cache_bytes=$(du -sb "$XDG_CACHE_HOME/quelvano" | cut -f1)
pdf_bytes=$(find "$corpus" -type f -iname '*.pdf' -printf '%s\n' | awk '{s += $1} END {print s}')
pdfgrep_t=$(best_of_three pdfgrep -r -l -i --include '*.pdf' -- "$word" "$corpus")
floor_pdf=$(best_of_three pdftotext_alone)
# Read from the documents (the cache's rows are compare_run.sh's).
q_odf=$(best_of_three "$search" -q --no-cache -e odt -- "$word" "$corpus")
odt2txt_t=$(best_of_three odt2txt_loop)
q_docx=$(best_of_three "$search" -q --no-cache -e docx -- "$word" "$corpus")
docx2txt_t=$(best_of_three docx2txt_loop)
q_txt=$(best_of_three piped "$search" -q -e txt -- "$word" "$corpus")
ugrep_t=$(best_of_three piped ugrep -r -l -i -F --include='*.txt' -- "$word" "$corpus")
common="${COMMON_WORD:-license}"
q_txt_common=$(best_of_three piped "$search" -q -e txt -- "$common" "$corpus")
ugrep_common=$(best_of_three piped ugrep -r -l -i -F --include='*.txt' -- "$common" "$corpus")
# Accents ignored (-a) against the same search without it, on the real texts,
# the OpenDocument files and the PDF text from the warm cache.
q_txt_accents=$(best_of_three piped "$search" -q -a -e txt -- "$word" "$corpus")
q_txt_common_accents=$(best_of_three piped "$search" -q -a -e txt -- "$common" "$corpus")
q_odf_accents=$(best_of_three "$search" -q --no-cache -a -e odt -- "$word" "$corpus")
q_pdf_warm_accents=$(best_of_three "$search" -q -a -e pdf -- "$word" "$corpus")
q_many_all=$(best_of_three piped "$search" -q -e txt -- comune "$many")
ugrep_many_all=$(best_of_three piped ugrep -r -l -i -F --include='*.txt' -- comune "$many")
q_many_none=$(best_of_three piped "$search" -q -e txt -- "$word" "$many")
ugrep_many_none=$(best_of_three piped ugrep -r -l -i -F --include='*.txt' -- "$word" "$many")

echo
line "PDF: quelvano-search / pdfgrep -r" "$q_pdf" "$pdfgrep_t" 0.8
line "PDF: quelvano-search / pdftotext -layout, 2 jobs" "$q_pdf" "$floor_pdf" 1.15
line "PDF: filling the text cache / no cache" "$q_pdf_cold" "$q_pdf" 1.05
line "PDF: warm text cache / pdfgrep -r" "$q_pdf_warm" "$pdfgrep_t" 0.05
printf '%-48s %8s bytes / %8s bytes = %6.3f\n' "PDF: text cache on disk / the PDF files" \
  "$cache_bytes" "$pdf_bytes" "$(echo "$cache_bytes / $pdf_bytes" | bc -l)"
line "ODF: quelvano-search / odt2txt | grep, 2 jobs" "$q_odf" "$odt2txt_t" 0.1
line "DOCX: quelvano-search / docx2txt | grep, 2 jobs" "$q_docx" "$docx2txt_t" 0.1
line ".txt: quelvano-search / ugrep -r" "$q_txt" "$ugrep_t" 3
line ".txt, common word: quelvano-search / ugrep -r" "$q_txt_common" "$ugrep_common" 3
line ".txt, accents ignored / not" "$q_txt_accents" "$q_txt" 1.5
line ".txt, common word, accents ignored / not" "$q_txt_common_accents" "$q_txt_common" 1.5
line "ODF, accents ignored / not" "$q_odf_accents" "$q_odf" 1.5
line "PDF warm cache, accents ignored / not" "$q_pdf_warm_accents" "$q_pdf_warm" 1.5
line "100,000 files, all found: quelvano-search / ugrep" "$q_many_all" "$ugrep_many_all" 1.5
line "100,000 files, none found: quelvano-search / ugrep" "$q_many_none" "$ugrep_many_none" 1.5

# The kinds read after the first ones, against their own pipelines.
"$root/bench/compare_kinds.sh"
# The resident PDF extractor's own rows, on the manuals above.
"$root/bench/compare_pdf.sh" "$([ -d "$corpus/pdf" ] && echo "$corpus/pdf" || echo "$corpus")"
# The run and the text cache.
"$root/bench/compare_run.sh" "$corpus" "$many" "${TMPDIR:-/tmp}/quelvano-bench/many-pdf"
