#!/usr/bin/env bash
# Archives and attachments, each figure measured in this run, with all
# processors and again with both sides held to two (taskset -c 0,1):
#   the benchmark corpus packed whole into ZIP, TAR.GZ, TAR.XZ, TAR.ZST and
#   7z: for a table of phrases taken from its documents, the members found in
#   each archive (-z) must be the files found in the unpacked corpus
#   a search of each archive (no cache, a word that is nowhere: every member
#   read whole) against unpacking it with the format's own tool (unzip, tar,
#   7z x) into a folder and searching that (target <= 0.8); a repeat from the
#   text cache against the same
#   the corpus's plain texts packed alone: a search of each archive against
#   ugrep -z over it (reported)
#   a mailbox of messages, each with a PDF and an OpenDocument attachment of
#   the corpus: the phrase of every attachment found, placed at its message and
#   attachment
# Usage: bench/archives_bench.sh   (BUILD=... the build; RUNS=1 one run of
# each side; PARTS=mail the mailbox alone; run after
# scripts/install-deps.sh --bench-corpus)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build-bench}"
search="$build/src/app/quelvano-search"
. "$root/bench/timing.sh"
. "$root/bench/corpus.sh"
base="${TMPDIR:-/tmp}/quelvano-bench"
corpus=$(bench_corpus "$build")
packs="$base/archives"
word=parolachenoncè
formats=(zip tar.gz tar.xz tar.zst 7z)

pack() {  # format, source folder, archive
  local format="$1" from="$2" to="$3"
  case "$format" in
    zip) (cd "$from" && zip -q -r "$to" .) ;;
    tar.gz) tar -C "$from" -czf "$to" . ;;
    tar.xz) tar -C "$from" -cJf "$to" . ;;
    tar.zst) tar -C "$from" --zstd -cf "$to" . ;;
    7z) (cd "$from" && 7z a -bd -bso0 "$to" . > /dev/null) ;;
  esac
}
unpack() {  # format, archive, folder
  local format="$1" archive="$2" to="$3"
  rm -rf "$to" && mkdir -p "$to"
  case "$format" in
    zip) unzip -q "$archive" -d "$to" ;;
    tar.*) tar -C "$to" -xf "$archive" ;;
    7z) 7z x -bd -bso0 -o"$to" "$archive" > /dev/null ;;
  esac
}

parts="${PARTS:-all}"
if [ "$parts" = all ]; then
if [ ! -e "$packs/.complete" ]; then
  rm -rf "$packs" && mkdir -p "$packs"
  for f in "${formats[@]}"; do
    mkdir -p "$packs/all-$f" "$packs/texts-$f"
    pack "$f" "$corpus" "$packs/all-$f/corpus.$f"
    pack "$f" "$corpus/txt" "$packs/texts-$f/texts.$f"
  done
  touch "$packs/.complete"
fi
echo "the corpus: $(find "$corpus" -type f | wc -l) files, $(du -sh "$corpus" | cut -f1); packed:" \
  "$(for f in "${formats[@]}"; do printf '%s %s  ' "$f" "$(du -h "$packs/all-$f/corpus.$f" | cut -f1)"; done)"

# The phrases: three words of letters from a line of every 40th text, every
# 20th OpenDocument and Word file and every 10th PDF (its first two pages).
phrases="$packs/phrases"
if [ ! -e "$phrases" ]; then
  python3 - "$corpus" > "$phrases" <<'PY'
import os, re, subprocess, sys, zipfile
root = sys.argv[1]
def words_of(text):
    for line in text.splitlines():
        words = re.findall(r"[A-Za-z]{4,}", line)
        if len(words) >= 5 and len(" ".join(words[1:4])) < 40 and " ".join(words[1:4]) in line:
            return " ".join(words[1:4])
    return None
def text_of(path):
    if path.endswith(".pdf"):
        return subprocess.run(["pdftotext", "-l", "2", path, "-"], capture_output=True, text=True,
                              errors="replace").stdout
    if path.endswith((".odt", ".ods", ".odp", ".docx")):
        with zipfile.ZipFile(path) as z:
            name = "word/document.xml" if path.endswith(".docx") else "content.xml"
            return re.sub(r"<[^>]+>", "\n", z.read(name).decode("utf-8", "replace"))
    return open(path, encoding="utf-8", errors="replace").read()
for folder, every in (("txt", 40), ("odf", 20), ("docx", 20), ("pdf", 10)):
    names = sorted(os.listdir(os.path.join(root, folder)))
    for name in names[::every]:
        phrase = words_of(text_of(os.path.join(root, folder, name)))
        if phrase:
            print(phrase)
PY
fi
echo "$(wc -l < "$phrases") phrases"

# The files found under a folder, as paths inside it ("pdf/a.pdf"), members
# of an archive as paths inside the archive.
found_set() {  # folder, then the search's options
  local folder="$1"
  shift
  "$search" -q "$@" "$folder" 2> /dev/null | sed -e "s|^$folder/||" -e 's|^[^/]*//\(\./\)\?||' | sort
}

same=0
total=0
while IFS= read -r phrase; do
  expected=$(found_set "$corpus" -e pdf -e odt -e ods -e odp -e docx -e txt -- "$phrase")
  for f in "${formats[@]}"; do
    total=$((total + 1))
    got=$(found_set "$packs/all-$f" -z -e pdf -e odt -e ods -e odp -e docx -e txt -- "$phrase")
    if [ "$got" = "$expected" ]; then
      same=$((same + 1))
    else
      echo "  differs in $f: \"$phrase\": $(diff <(echo "$expected") <(echo "$got") | grep '^[<>]' | head -3 | tr '\n' ' ')"
    fi
  done
done < "$phrases"
echo "found members = found files: $same of $total (phrase, format) pairs"

runs="${RUNS:-3}"
best() {  # the minimum of $runs runs (after one to warm the page cache)
  "$@" > /dev/null 2>&1 || true
  local b=""
  for _ in $(seq "$runs"); do b=$(min "$b" "$(time_one "$@")"); done
  echo "$b"
}
unpack_and_search() {  # format, archive, folder, then the search's arguments
  local format="$1" archive="$2" to="$3"
  shift 3
  unpack "$format" "$archive" "$to"
  "$search" -q "$@" "$to"
}
measure() {  # the prefix of every command (empty, or taskset -c 0,1)
  local -a pin=("$@")
  local scratch="$base/archives-unpacked"
  for f in "${formats[@]}"; do
    local archive="$packs/all-$f/corpus.$f"
    local ours theirs
    ours=$(best "${pin[@]}" "$search" -q -z --no-cache -- "$word" "$packs/all-$f")
    theirs=$(best "${pin[@]}" bash -c "$(declare -f unpack unpack_and_search); search='$search';
      unpack_and_search '$f' '$archive' '$scratch' --no-cache -- '$word'")
    line "$f: search -z against unpack + search" "$ours" "$theirs" 0.8
    "${pin[@]}" "$search" -q -z -- "$word" "$packs/all-$f" > /dev/null 2>&1 || true
    ours=$(best "${pin[@]}" "$search" -q -z -- "$word" "$packs/all-$f")
    line "$f: repeat from the cache against the same" "$ours" "$theirs" 1
    local texts="$packs/texts-$f"
    ours=$(best "${pin[@]}" "$search" -q -z --no-cache -e txt -- "$word" "$texts")
    theirs=$(best "${pin[@]}" bash -c "ugrep -z -r -l -F -- '$word' '$texts' | cat")
    line "$f: texts only, against ugrep -z (reported)" "$ours" "$theirs" 1000
  done
  rm -rf "$scratch"
}
echo "== all $(nproc) processors"
measure
echo "== held to two processors (taskset -c 0,1)"
measure taskset -c 0,1
fi

# A mailbox: a message for each of 20 PDF manuals, with it and an OpenDocument
# file attached; a phrase of each attachment, which only the attachment holds.
mail="$base/attachments"
if [ ! -e "$mail/.complete" ]; then
  rm -rf "$mail" && mkdir -p "$mail/box"
  python3 - "$corpus" "$mail" <<'PY'
import email.message, email.policy, os, re, subprocess, sys, zipfile
root, out = sys.argv[1], sys.argv[2]
pdfs = sorted(os.listdir(os.path.join(root, "pdf")))[::4][:20]
odfs = sorted(n for n in os.listdir(os.path.join(root, "odf")) if n.endswith(".odt"))[:20]
def text_of(kind, name):
    path = os.path.join(root, kind, name)
    if kind == "pdf":
        return subprocess.run(["pdftotext", path, "-"], capture_output=True,
                              text=True, errors="replace").stdout
    with zipfile.ZipFile(path) as z:
        return re.sub(r"<[^>]+>", "\n", z.read("content.xml").decode("utf-8", "replace"))
flat = lambda text: " ".join(text.split()).lower()
texts = {name: text_of("pdf" if name.endswith(".pdf") else "odf", name) for name in pdfs + odfs}
flats = {name: flat(text) for name, text in texts.items()}
# A phrase of four words of a line of the attachment that no other attachment holds.
def phrase(name):
    for line in texts[name].splitlines():
        words = re.findall(r"[A-Za-zàèéìòù]{4,}", line)
        for start in range(1, max(1, len(words) - 3)):
            candidate = " ".join(words[start:start + 4])
            if len(words) >= start + 4 and candidate in line and not any(
                    candidate.lower() in f for other, f in flats.items() if other != name):
                return candidate
    return None
expected = []
with open(os.path.join(out, "box", "posta.mbox"), "w", encoding="utf-8") as box:
    for number, (pdf, odt) in enumerate(zip(pdfs, odfs), 1):
        message = email.message.EmailMessage(policy=email.policy.SMTP)
        message["From"] = "ufficio@esempio.it"
        message["To"] = "archivio@esempio.it"
        message["Subject"] = f"Documenti {number}"
        message.set_content("In allegato i documenti.\n")
        for name, subtype in ((pdf, "pdf"), (odt, "vnd.oasis.opendocument.text")):
            folder = "pdf" if name.endswith(".pdf") else "odf"
            message.add_attachment(open(os.path.join(root, folder, name), "rb").read(),
                                   maintype="application", subtype=subtype, filename=name)
            p = phrase(name)
            if p:
                expected.append((p, f"a{number}[{name}]"))
        box.write("From ufficio@esempio.it Mon Jan  1 00:00:00 2024\n")
        box.write(message.as_string().replace("\r\n", "\n").replace("\nFrom ", "\n>From "))
        box.write("\n")
with open(os.path.join(out, "expected.tsv"), "w", encoding="utf-8") as f:
    for p, place in expected:
        f.write(f"{p}\t{place}\n")
PY
  touch "$mail/.complete"
fi
placed=0
attachments=0
while IFS=$'\t' read -r phrase place; do
  attachments=$((attachments + 1))
  got=$("$search" -n -e mbox -- "$phrase" "$mail/box" 2> /dev/null | head -n 1)
  case "$got" in
    *"posta.mbox:$place: "*) placed=$((placed + 1)) ;;
    *) echo "  not at $place: \"$phrase\": ${got#"$mail/box/"}" ;;
  esac
done < "$mail/expected.tsv"
echo "attachments' phrases found at their attachment: $placed of $attachments"
