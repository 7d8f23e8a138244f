#!/usr/bin/env bash
# The run and the text cache, each ratio measured in this run (minimum of three
# warm runs unless said), with all processors and again with both sides held
# to two (taskset -c 0,1):
#   100,000 small text files, a word in 1 % of them: against ugrep -rliF, wall
#   and processor time; the time to the first found path against the listing
#   of the tree; the peak memory of the run
#   a repeat of a search that finds documents ("Debian" over the PDF manuals)
#   against its first run, from an empty cache
#   the OpenDocument and Word documents, a repeat against the first run
#   10,000 small PDFs from the cache against ugrep -rliF over their text
# Usage: bench/compare_run.sh CORPUS MANY MANY-PDF  (run by bench/compare.sh,
# after compare_pdf.sh made MANY-PDF)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build-bench}"
search="$build/src/app/quelvano-search"
extractor="$build/src/app/quelvano-pdftext"
corpus="$1"
many="$2"
many_pdf="$3"
. "$root/bench/timing.sh"
base="${TMPDIR:-/tmp}/quelvano-bench"
export XDG_CACHE_HOME="$base/cache-run"
mkdir -p "$XDG_CACHE_HOME"

# The text of the 10,000 PDFs as files, made once by the extractor (the text
# the cache holds), for ugrep.
pdf_text="$base/many-pdf-text"
if [ ! -e "$pdf_text/.complete" ]; then
  rm -rf "$pdf_text" && mkdir -p "$pdf_text"
  (cd "$many_pdf" && find . -name '*.pdf' -print0) |
    PDFS="$many_pdf" OUT="$pdf_text" EXTRACTOR="$extractor" xargs -0 -P "$(nproc)" -n 50 sh -c '
      for f do
        name=$(echo "${f#./}" | tr / _)
        "$EXTRACTOR" "$PDFS/$f" > "$OUT/$name.txt" 2> /dev/null || true
      done' sh
  touch "$pdf_text/.complete"
fi

# Processor time (user + system) of one run, the smaller of three; the output
# goes through a pipe (some tools stop at the first match on /dev/null).
cpu_of() {
  local best="" t times
  times=$(mktemp)
  for _ in 1 2 3; do
    /usr/bin/time -o "$times" -f '%U %S' "$@" 2> /dev/null | cat > /dev/null || true
    t=$(tail -n 1 "$times" | awk '{print $1 + $2}')
    best=$(min "$best" "$t")
  done
  rm -f "$times"
  echo "$best"
}
# Milliseconds to the first line on a pipe, median of five.
first_line_ms() {
  python3 - "$@" << 'EOF'
import subprocess, sys, time
times = []
for _ in range(5):
    start = time.perf_counter()
    p = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    p.stdout.readline()
    times.append(time.perf_counter() - start)
    p.stdout.read()
    p.wait()
times.sort()
print("%.4f" % times[2])
EOF
}
# The first run from an empty cache (minimum of three, emptied before each),
# then the repeat (minimum of three).
first_and_repeat() {
  local first="" t
  for _ in 1 2 3; do
    "$search" --clear-cache
    t=$(time_one "$@")
    first=$(min "$first" "$t")
  done
  echo "$first $(best_of_three "$@")"
}

rows() {  # the rows, every command of both sides behind "$@" (nothing, or taskset)
  local word="documento 00"
  local q u qc uc first listing peak qf qr of orr qp up
  q=$(best_of_three piped "$@" "$search" -q -e txt -- "$word" "$many")
  u=$(best_of_three piped "$@" ugrep -rliF --include='*.txt' -- "$word" "$many")
  qc=$(cpu_of "$@" "$search" -q -e txt -- "$word" "$many")
  uc=$(cpu_of "$@" ugrep -rliF --include='*.txt' -- "$word" "$many")
  first=$(first_line_ms "$@" "$search" -q -e txt -- "$word" "$many")
  listing=$(best_of_three piped "$@" find "$many" -name '*.txt')
  peak=$( /usr/bin/time -f %M "$@" "$search" -q -e txt -- "$word" "$many" 2>&1 > /dev/null |
    tail -n 1)  # (quelvano-search reads every document whatever its output)
  read -r qf qr <<< "$(first_and_repeat "$@" "$search" -q -e pdf -- Debian "$corpus/pdf")"
  read -r of orr <<< "$(first_and_repeat "$@" "$search" -q -e odt -e docx -- \
    parolachenoncè "$corpus/odf" "$corpus/docx")"
  # (in the cache that compare_pdf.sh filled with them)
  qp=$(best_of_three piped env XDG_CACHE_HOME="$base/cache-pdf" "$@" "$search" -q -e pdf -- \
    parolachenoncè "$many_pdf")
  up=$(best_of_three piped "$@" ugrep -rliF -- parolachenoncè "$pdf_text")
  line "100,000 .txt, a word in 1 %: / ugrep -rliF" "$q" "$u" 1.0
  line "100,000 .txt: processor time / ugrep's" "$qc" "$uc" 1.3
  line "first found path / listing the tree (+30 ms)" "$first" "$(echo "$listing + 0.030" | bc -l)" 1.0
  printf '%-48s %8s KB\n' "100,000 .txt: peak memory" "$peak"
  line "\"Debian\" over the manuals: repeat / first" "$qr" "$qf" 0.05
  line "ODF + DOCX: repeat / first" "$orr" "$of" 0.2
  line "10,000 small PDFs from the cache / ugrep -rliF" "$qp" "$up" 1.2
}

printf '\nThe run and the text cache, %s processors\n' "$(nproc)"
rows
printf '\nThe same, both sides held to 2 processors (taskset -c 0,1)\n'
rows taskset -c 0,1
