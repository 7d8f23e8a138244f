#!/usr/bin/env bash
# Scanned documents (OCR), each figure measured in this run, with all
# processors and again with both sides held to two (taskset -c 0,1):
#   the share of a table of phrases (three words each, taken from the text of
#   the pages scanned) whose document a search finds with --ocr, and without
#   it (where each document must be listed as unreadable, with the reason)
#   a first search of the set (empty cache, a phrase that is nowhere: every
#   page read) against pdftoppm -r 300 | tesseract - - per page (a picture:
#   tesseract on its file) in as many parallel jobs; once as the tools run by
#   default, once with OMP_THREAD_LIMIT=1 (one thread each, as ours)
#   a repeat of that search against the first
# The set: two pages of running text of 8 Italian manuals (the
# texlive-lang-italian package, unpacked here) and 16 English ones (the PDF
# manuals Debian packages install), drawn at 200 dpi as grey pictures, as
# image-only PDF files, PNG files and two-page TIFF files.
# Usage: bench/scans_bench.sh   (BUILD=... the build; PARTS="all" measures the
# whole set only, RUNS=1 one run of each side; run after
# scripts/install-deps.sh --bench-corpus)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build-bench}"
search="$build/src/app/quelvano-search"
. "$root/bench/timing.sh"
base="${TMPDIR:-/tmp}/quelvano-bench"
scans="$base/scans"
languages="ita+eng"

if [ ! -e "$scans/.complete" ]; then
  rm -rf "$scans" && mkdir -p "$scans/it"
  (cd "$scans" && apt-get download -q texlive-lang-italian > /dev/null 2>&1 &&
    dpkg-deb -x texlive-lang-italian_*.deb it)
  find "$scans/it" -name '*.pdf' -size +40k | sort > "$scans/italian"
  find /usr/share/doc -name '*.pdf' -size +40k | grep -v -i -E 'ital|[-_/]it[-_/.]' | sort |
    awk 'NR % 3 == 0' > "$scans/english"
  python3 "$root/bench/scan_set.py" "$scans" "8:$scans/italian" "16:$scans/english"
  touch "$scans/.complete"
fi
set_dir="$scans/set"
documents=$(find "$set_dir" -type f | wc -l)
phrases=$(wc -l < "$scans/phrases.tsv")
pages=$(( $(find "$set_dir" -name '*.png' | wc -l) +
          $(for f in "$set_dir"/*.pdf "$set_dir"/*.tif; do
              if [ "${f##*.}" = pdf ]; then pdfinfo "$f" | awk '/^Pages:/ {print $2}'
              else identify "$f" | wc -l; fi; done | paste -sd+ | bc) ))
echo "the set: $documents files ($pages pages) from 24 manuals (8 Italian), $phrases phrases"
kinds=(-e pdf -e png -e tif)

# The pages of the set, one line each for the tools: "pdf PAGE FILE", or
# "picture 0 FILE" (tesseract reads every page of a picture file itself).
pages_list="$base/scans-pages"
: > "$pages_list"
for f in "$set_dir"/*; do
  case "$f" in
    *.pdf) for p in $(seq 1 "$(pdfinfo "$f" | awk '/^Pages:/ {print $2}')"); do
             echo "pdf $p $f" >> "$pages_list"; done ;;
    *) echo "picture 0 $f" >> "$pages_list" ;;
  esac
done

run_set() {  # the cores ("" for all)
  local pin=("$@") jobs runs
  jobs=$(( ${#pin[@]} > 0 ? 2 : $(nproc) ))
  runs=${RUNS:-$(( ${#pin[@]} > 0 ? 2 : 3 ))}  # held to two processors, a run takes a minute
  export XDG_CACHE_HOME="$base/cache-scans"
  local where="${pin[*]:+ (cpus 0,1)}"
  local -A name=([pdf]="PDF files" [picture]="PNG and TIFF files" [all]="the whole set")
  local -A exts=([pdf]="-e pdf" [picture]="-e png -e tif" [all]="-e pdf -e png -e tif")
  for part in ${PARTS:-pdf picture all}; do
    # The first search, from an empty cache, every page read; then its repeat.
    local first="" repeat="" loop="" cpu_ours="" cpu_tools=""
    for _ in $(seq "$runs"); do
      rm -rf "$XDG_CACHE_HOME"
      # shellcheck disable=SC2086
      first=$(min "$first" "$(time_one "${pin[@]}" "$search" -q --ocr -j "$jobs" ${exts[$part]} \
        "frase che non si trova" "$set_dir")")
    done
    for _ in 1 2 3; do
      # shellcheck disable=SC2086
      repeat=$(min "$repeat" "$(time_one "${pin[@]}" "$search" -q --ocr -j "$jobs" ${exts[$part]} \
        "frase che non si trova" "$set_dir")")
    done
    # The tools, a page each (a file each for pictures), in as many jobs,
    # one thread each (by default each takes as many as there are processors).
    local list="$base/scans-pages-$part"
    if [ "$part" = all ]; then cp "$pages_list" "$list"; else grep "^$part " "$pages_list" > "$list"; fi
    tools() {
      "${pin[@]}" xargs -P "$jobs" -L 1 sh -c '
        if [ "$0" = pdf ]; then pdftoppm -r 300 -f "$1" -l "$1" "$2" | tesseract - - -l '"$languages"'
        else tesseract "$2" - -l '"$languages"'; fi > /dev/null 2>&1' < "$list"
    }
    for _ in $(seq "$runs"); do
      loop=$(min "$loop" "$(OMP_THREAD_LIMIT=1 time_one tools)")
    done
    # Processor time of one run of each (user and system, children included).
    rm -rf "$XDG_CACHE_HOME"
    # shellcheck disable=SC2086
    # (The search finds nothing: its status 1 is no failure here.)
    cpu_ours=$( { /usr/bin/time -f '%U %S' -o /dev/stdout "${pin[@]}" "$search" -q --ocr -j "$jobs" \
      ${exts[$part]} "frase che non si trova" "$set_dir" 2> /dev/null || true; } |
      tail -1 | awk '{print $1 + $2}')
    cpu_tools=$( { OMP_THREAD_LIMIT=1 /usr/bin/time -f '%U %S' -o /dev/stdout bash -c "$(declare -f tools); \
      pin=(${pin[*]}); jobs=$jobs; list=$list; languages=$languages; tools" || true; } |
      tail -1 | awk '{print $1 + $2}')
    line "first search, ${name[$part]}$where" "$first" "$loop" 0.7
    line "  processor time of it$where" "$cpu_ours" "$cpu_tools" 0.7
    line "repeat against the first, ${name[$part]}$where" "$repeat" "$first" 0.01
  done
  # The tools as they run by default: their threads (OpenMP) as many as the
  # processors in each job. Given three times as long as one thread each.
  local limit start
  limit=$(echo "3 * $loop + 10" | bc -l | cut -d. -f1)
  start=$(date +%s.%N)
  if timeout "$limit" bash -c "$(declare -f tools); pin=(${pin[*]}); jobs=$jobs; list=$list; languages=$languages; tools"; then
    line "first search against the tools' own threads$where" "$first" \
      "$(echo "$(date +%s.%N) - $start" | bc -l)" 0.7
  else
    printf 'the tools with their own threads%s did not end in %d s: ended\n' "$where" "$limit"
  fi
}

# The shares: with OCR (from the cache the first search filled) and without.
export XDG_CACHE_HOME="$base/cache-scans"
"$search" -q --ocr "${kinds[@]}" "frase che non si trova" "$set_dir" || true
found_with=0 found_without=0
while IFS=$'\t' read -r phrase wanted; do
  out=$("$search" --ocr "${kinds[@]}" "$phrase" "$set_dir" 2> /dev/null || true)
  for w in $wanted; do
    if grep -qxF "$w" <<< "$out"; then found_with=$((found_with + 1)); break; fi
  done
  out=$("$search" "${kinds[@]}" "$phrase" "$set_dir" 2> /dev/null || true)
  for w in $wanted; do
    if grep -qxF "$w" <<< "$out"; then found_without=$((found_without + 1)); break; fi
  done
done < "$scans/phrases.tsv"
listed=$("$search" --json "${kinds[@]}" "frase che non si trova" "$set_dir" 2> /dev/null |
  grep -c -E '"reason":"[^"]*(PDF senza testo: forse una scansione|immagine: il testo si legge solo con la lettura delle scansioni)' || true)
printf 'phrases found with --ocr: %d of %d = %.1f %%  (target >= 95 %%) %s\n' "$found_with" \
  "$phrases" "$(echo "100 * $found_with / $phrases" | bc -l)" \
  "$( [ $((found_with * 100)) -ge $((phrases * 95)) ] && echo ok || echo 'BELOW TARGET')"
printf 'phrases found without it: %d of %d; files listed with the reason: %d of %d %s\n' \
  "$found_without" "$phrases" "$listed" "$documents" \
  "$( [ "$found_without" = 0 ] && [ "$listed" = "$documents" ] && echo ok || echo 'NOT AS WANTED')"

run_set
run_set taskset -c 0,1
