#!/usr/bin/env bash
# Times this tree's quelvano-search against the one of another commit on the
# same documents and prints, for each search, the median of the paired ratios
# (this / other) of wall and processor time (each of five runs in a row):
# what a change costs or saves.
# Searches: a word no document holds (every document read whole) and words
# found in every document (the work done for each found one), over text files,
# OpenDocument files and PDF manuals from the text cache.
# Then what -n costs (the place and the words of each found document).
# Usage: bench/compare_builds.sh COMMIT [RUNS]   (RUNS pairs, 7 unless told)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
base="${1:?a commit to compare with}"
runs="${2:-7}"
work="${TMPDIR:-/tmp}/quelvano-ab"
mkdir -p "$work"

build() {  # source folder, build folder
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELVANO_BUILD_TESTS=OFF > /dev/null
  cmake --build "$2" --parallel --target quelvano-search quelvano-pdftext quelvano-confine make_corpus > /dev/null
}
build "$root" "$root/build-bench"
rm -rf "$work/base-src"
git -C "$root" worktree add -f --detach "$work/base-src" "$base" > /dev/null 2>&1
build "$work/base-src" "$work/base-build"
git -C "$root" worktree remove --force "$work/base-src"
ours="$root/build-bench/src/app/quelvano-search"
theirs="$work/base-build/src/app/quelvano-search"

docs="$work/docs"
if [ ! -e "$docs/.complete" ]; then
  rm -rf "$docs" && mkdir -p "$docs/txt" "$docs/odf" "$docs/pdf"
  { find /usr/share/doc -name '*.txt' -size -2M; find /usr/share/doc -name copyright; } |
    sort | head -n 1060 | while read -r f; do
      cp "$f" "$docs/txt/$(echo "${f#/usr/share/doc/}" | tr / _ | sed 's/\.txt$//').txt"; done
  "$root/build-bench/bench/make_corpus" "$docs/odf" 650 > /dev/null
  find /usr/share/doc -name '*.pdf' -size +20k | sort | head -n 90 |
    while read -r f; do cp "$f" "$docs/pdf/$(echo "${f#/usr/share/doc/}" | tr / _)"; done
  touch "$docs/.complete"
fi
export XDG_CACHE_HOME="$work/cache"
"$ours" -q -e pdf warm "$docs/pdf" > /dev/null || true

# Wall and processor seconds of five runs in a row (one is too short to time).
times() {
  local TIMEFORMAT='%3R %3U %3S'
  { time for _ in 1 2 3 4 5; do "$@" > /dev/null 2>&1 || true; done; } 2> "$work/time"
  awk '{ printf "%s %s\n", $1, $2 + $3 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# label, then the arguments; with A_EXTRA ours gets more arguments, with
# B_SELF ours is also the other (what an option costs).
compare() {
  local label="$1"; shift
  local wall="" cpu="" other="${B_SELF:+$ours}"
  other="${other:-$theirs}"
  times "$ours" -q ${A_EXTRA:-} "$@" > /dev/null; times "$other" -q "$@" > /dev/null  # warm
  for _ in $(seq "$runs"); do
    read -r ow oc < <(times "$ours" -q ${A_EXTRA:-} "$@")
    read -r tw tc < <(times "$other" -q "$@")
    wall+="$(echo "$ow / $tw" | bc -l)"$'\n'
    cpu+="$(echo "$oc / ($tc + 0.000001)" | bc -l)"$'\n'
  done
  printf '%-44s wall %6.3f   cpu %6.3f\n' "$label" \
    "$(printf '%s' "$wall" | median)" "$(printf '%s' "$cpu" | median)"
}

echo "this tree / $base, median of $runs paired runs"
compare "text, a word no document holds" -e txt parolachenoncè "$docs/txt"
compare "text, a word of every document" -e txt the "$docs/txt"
compare "OpenDocument, a word no document holds" -e odt parolachenoncè "$docs/odf"
compare "OpenDocument, words of every document" -e odt -m all "the and" "$docs/odf"
compare "PDF from the cache, a word no page holds" -e pdf parolachenoncè "$docs/pdf"
compare "PDF from the cache, a word of every one" -e pdf the "$docs/pdf"

echo "this tree with -n (places and words written) / without"
export A_EXTRA=-n B_SELF=1
compare "text, a word of every document" -e txt the "$docs/txt"
compare "OpenDocument, words of every document" -e odt -m all "the and" "$docs/odf"
compare "PDF from the cache, a word of every one" -e pdf the "$docs/pdf"
