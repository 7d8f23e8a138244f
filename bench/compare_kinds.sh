#!/usr/bin/env bash
# The kinds read after the first ones, each against the pipeline people use
# for it today, on the same documents and the same word (minimum of three warm
# runs, ratios measured in this run):
#   .rtf   against unrtf --text | grep, two jobs       (read in process)
#   .html  against html2text | grep, two jobs          (read in process)
#   .epub  against ugrep -z (which inflates archives)  (read in process)
#   .doc   against catdoc -w | grep, two jobs          (the same converter)
#   .xls   against xls2csv | grep, two jobs            (the same converter)
#   .mbox  a mailbox of real texts: its time and throughput
# The .doc, .xls and .rtf documents are made by LibreOffice from real texts
# (the copyright files of the installed packages) and CSV files of their
# words: without soffice (install libreoffice-writer-nogui and
# libreoffice-calc-nogui by hand: the tests do not need it) those rows are
# left out.
# Usage: bench/compare_kinds.sh   (run by bench/compare.sh; WORD as there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build-bench}"
search="$build/src/app/quelvano-search"
. "$root/bench/timing.sh"
base="${TMPDIR:-/tmp}/quelvano-bench"
word="${WORD:-parolachenoncè}"
kinds="$base/kinds"

if [ ! -e "$kinds/.complete" ]; then
  rm -rf "$kinds"
  mkdir -p "$kinds"/{txt,doc,rtf,csv,xls,html,epub,mbox}
  # 400 real web pages: the HTML documentation of the installed packages.
  find /usr/share/doc -type f -name '*.html' -size +2k | sort | head -n 400 |
    while read -r f; do cp "$f" "$kinds/html/$(echo "${f#/usr/share/doc/}" | tr / _)"; done
  # 150 real texts for the Word and RTF documents; 40 CSV files of real text, 12
# cells a row.
  /usr/bin/python3 - "$kinds" <<'PY'
import glob, os, random, sys, zipfile, email.utils
kinds = sys.argv[1]
texts = sorted(glob.glob("/usr/share/doc/*/copyright"))[:1060]
random.seed(2026)
words = []
for t in texts:
    with open(t, errors="replace") as f:
        words += f.read().split()
for n, t in enumerate(texts[:150]):
    with open(t, errors="replace") as f, open(os.path.join(kinds, "txt", "testo%03d.txt" % n), "w") as g:
        g.write(f.read())
for n in range(40):
    with open(os.path.join(kinds, "csv", "foglio%02d.csv" % n), "w") as f:
        for r in range(400):
            f.write(",".join('"%s"' % " ".join(random.choice(words).replace('"', "") for _ in range(3))
                             for _ in range(12)) + "\n")
# 40 books of ten pages each, the pages in the spine in order.
pages = sorted(glob.glob(os.path.join(kinds, "html", "*.html")))
for b in range(40):
    with zipfile.ZipFile(os.path.join(kinds, "epub", "libro%02d.epub" % b), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>')
        items, refs = "", ""
        for i, page in enumerate(pages[b * 10:(b + 1) * 10]):
            with open(page, "rb") as f:
                z.writestr("OEBPS/p%d.xhtml" % i, f.read())
            items += '<item id="p%d" href="p%d.xhtml" media-type="application/xhtml+xml"/>' % (i, i)
            refs += '<itemref idref="p%d"/>' % i
        z.writestr("OEBPS/content.opf", '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Libro %d</dc:title></metadata><manifest>%s</manifest><spine>%s</spine></package>' % (b, items, refs))
# A mailbox: each real text a message.
with open(os.path.join(kinds, "mbox", "archivio.mbox"), "w") as f:
    for i, t in enumerate(texts):
        with open(t, errors="replace") as g:
            body = g.read().replace("\nFrom ", "\n>From ")
        f.write("From posta@esempio.it Mon Jan  1 00:00:00 2024\nFrom: Posta <posta@esempio.it>\n"
                "To: archivio@esempio.it\nSubject: testo %d\nDate: %s\nMIME-Version: 1.0\n"
                "Content-Type: text/plain; charset=utf-8\n\n%s\n\n"
                % (i, email.utils.formatdate(0), body))
PY
  if command -v soffice > /dev/null; then
    soffice --headless --convert-to doc --outdir "$kinds/doc" "$kinds"/txt/*.txt > /dev/null 2>&1
    soffice --headless --convert-to rtf --outdir "$kinds/rtf" "$kinds"/txt/*.txt > /dev/null 2>&1
    soffice --headless --infilter=CSV:44,34,76 --convert-to xls --outdir "$kinds/xls" \
      "$kinds"/csv/*.csv > /dev/null 2>&1
  fi
  touch "$kinds/.complete"
fi

count() { find "$kinds" -type f -iname "*.$1" | wc -l; }
size() { du -sh --apparent-size "$kinds/$1" | cut -f1; }
loop() {  # converter arguments..., over the files of extension $1 in two jobs
  local ext="$1"
  shift
  find "$kinds" -type f -iname "*.$ext" -print0 |
    WORD="$word" xargs -0 -P 2 -n 1 sh -c '"$@" "$0" 2>/dev/null | grep -q -i -F -- "$WORD"' "$@" || true
}
unrtf_text() { loop rtf unrtf --text --nopict; }
epub_loop() {  # each book's content documents as text
  find "$kinds" -type f -iname '*.epub' -print0 |
    WORD="$word" xargs -0 -P 2 -n 1 sh -c \
      'unzip -p "$0" "*.xhtml" "*.html" 2>/dev/null | html2text | grep -q -i -F -- "$WORD"' || true
}
html2text_loop() { loop html html2text; }
catdoc_loop() { loop doc catdoc -w -d utf-8; }
xls2csv_loop() { loop xls xls2csv -q0 -d utf-8; }

printf '\nOther kinds %s: %s RTF (%s), %s web pages (%s), %s EPUB (%s), %s .doc (%s), %s .xls (%s), one mailbox (%s); word "%s"\n' \
  "$kinds" "$(count rtf)" "$(size rtf)" "$(count html)" "$(size html)" "$(count epub)" "$(size epub)" \
  "$(count doc)" "$(size doc)" "$(count xls)" "$(size xls)" "$(size mbox)" "$word"
export XDG_CACHE_HOME="$base/cache-home"
if [ "$(count rtf)" -gt 0 ]; then
  line "RTF: quelvano-search / unrtf --text | grep" \
    "$(best_of_three "$search" -q -e rtf -- "$word" "$kinds/rtf")" "$(best_of_three unrtf_text)" 0.5
fi
line "HTML: quelvano-search / html2text | grep" \
  "$(best_of_three "$search" -q -e html -- "$word" "$kinds/html")" "$(best_of_three html2text_loop)" 0.5
q_epub=$(best_of_three "$search" -q -e epub -- "$word" "$kinds/epub")
line "EPUB: quelvano-search / unzip | html2text | grep" "$q_epub" "$(best_of_three epub_loop)" 0.5
# ugrep -z inflates the archives and searches their markup as bytes: no text
# is made (a word split by a tag or written as an entity is missed, a word of
# the markup is found), so it is the floor of inflating alone, not a peer.
# (The books are named: an --include glob would also filter the archives' members.)
ugrep_epub=$(best_of_three piped ugrep -z -l -i -F -- "$word" "$kinds"/epub/*.epub)
printf '%-48s %8.3f s / %8.3f s = %6.3f  (no target: ugrep reads the markup)\n' \
  "EPUB: quelvano-search / ugrep -z" "$q_epub" "$ugrep_epub" "$(echo "$q_epub / $ugrep_epub" | bc -l)"
printf '%-48s %s of %s books by ugrep -z, %s by quelvano-search\n' "EPUB: \"class\" found in" \
  "$(ugrep -z -l -i -F -- class "$kinds"/epub/*.epub | sed 's/{.*//' | sort -u | wc -l)" "$(count epub)" \
  "$("$search" -e epub -- class "$kinds/epub" 2>/dev/null | wc -l)"
if [ "$(count doc)" -gt 0 ]; then
  line ".doc: quelvano-search, no cache / catdoc | grep" \
    "$(best_of_three "$search" -q --no-cache -e doc -- "$word" "$kinds/doc")" \
    "$(best_of_three catdoc_loop)" 1.1
  line ".xls: quelvano-search, no cache / xls2csv | grep" \
    "$(best_of_three "$search" -q --no-cache -e xls -- "$word" "$kinds/xls")" \
    "$(best_of_three xls2csv_loop)" 1.1
  "$search" -q -e doc -e xls -- "$word" "$kinds" > /dev/null 2>&1 || true
  line ".doc: warm text cache / catdoc | grep" \
    "$(best_of_three "$search" -q -e doc -- "$word" "$kinds/doc")" "$(best_of_three catdoc_loop)" 0.2
else
  echo ".doc, .xls: soffice not found, no documents made (rows left out)"
fi
mbox_time=$(best_of_three "$search" -q -e mbox -- "$word" "$kinds/mbox")
mbox_bytes=$(stat -c %s "$kinds/mbox/archivio.mbox")
printf '%-48s %8.3f s for %s messages, %6.1f MB/s\n' "mbox: quelvano-search" "$mbox_time" \
  "$(grep -c '^From ' "$kinds/mbox/archivio.mbox")" "$(echo "$mbox_bytes / $mbox_time / 1000000" | bc -l)"
