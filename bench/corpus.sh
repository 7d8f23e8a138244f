# The benchmark corpus of the comparison scripts (sourced): made once in
# $TMPDIR/quelvano-bench/corpus from PDF manuals and text files that Debian
# packages install (scripts/install-deps.sh --bench-corpus) and OpenDocument
# and Word files made by make_corpus; bench_corpus BUILD prints its folder.
bench_corpus() {
  local build="$1"
  local corpus="${TMPDIR:-/tmp}/quelvano-bench/corpus"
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
    "$build/bench/make_corpus" "$corpus/odf" 650 > /dev/null
    touch "$corpus/.complete"
  fi
  # 400 Word documents of the same kind of text (added to an older corpus too).
  if [ ! -e "$corpus/.docx-complete" ]; then
    rm -rf "$corpus/docx" && mkdir -p "$corpus/docx"
    "$build/bench/make_corpus" "$corpus/docx" 400 docx > /dev/null
    touch "$corpus/.docx-complete"
  fi
  echo "$corpus"
}
