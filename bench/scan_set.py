#!/usr/bin/env python3
"""Makes a set of scanned documents from real PDF manuals, and its phrases.

For each manual, two pages of running text (many lines of words, few dots and
digits: not a table of contents or an index) are drawn as grey pictures at 200
dots per inch (pdftoppm), as a scanner would, and put back as an image-only PDF
(img2pdf: two documents of three, as offices keep scans), as two PNG files or
as one two-page TIFF. Five phrases of three
words are taken from each page pair's text as pdftotext gives it: words of
letters only, inside a line (not where a word may be hyphenated).

Usage: scan_set.py OUT COUNT:LIST...  (COUNT documents made from the manuals
that the file LIST names, one per line, in its order; writes OUT/set/* and
OUT/phrases.tsv, one "phrase<TAB>documents" per line)
"""
import os
import re
import subprocess
import sys

WORD = re.compile(r"^[A-Za-zàèéìòùÀÈÉÌÒÙ]{3,}$")
PAGES_WANTED = 2
PHRASES_PER_DOCUMENT = 5


def page_count(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    match = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(match.group(1)) if match else 0


def page_text(pdf, page):
    return subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"],
                          capture_output=True, text=True, errors="replace").stdout


def running_lines(text):
    """The lines of running text: six words or more, no leaders, few digits."""
    out = []
    for line in text.splitlines():
        words = line.split()
        if len(words) < 6 or "...." in line or ". . ." in line:
            continue
        digits = sum(c.isdigit() for c in line)
        if digits > len(line) / 10:
            continue
        if sum(bool(WORD.match(w)) for w in words) < len(words) * 0.6:
            continue
        out.append(line)
    return out


def phrases_of(lines, count):
    candidates = []
    for line in lines:
        words = line.split()
        # Not the first or the last word of a line: a word may be hyphenated there.
        for i in range(1, len(words) - 3):
            three = words[i:i + 3]
            if all(WORD.match(w) for w in three):
                candidates.append(" ".join(three))
    seen, chosen = set(), []
    step = max(1, len(candidates) // (count * 2))
    for phrase in candidates[::step]:
        if phrase.lower() not in seen:
            seen.add(phrase.lower())
            chosen.append(phrase)
    return chosen[:count] if len(chosen) >= count else []


def main():
    out = sys.argv[1]
    target = os.path.join(out, "set")
    os.makedirs(target, exist_ok=True)
    table = []
    made = 0
    for group in sys.argv[2:]:
        count, listed = group.split(":", 1)
        with open(listed) as f:
            manuals = [line.strip() for line in f if line.strip()]
        made += make_documents(target, manuals, int(count), made, table)
    with open(os.path.join(out, "phrases.tsv"), "w") as f:
        for phrase, documents in table:
            f.write(phrase + "\t" + " ".join(documents) + "\n")
    print("%d documents, %d phrases" % (made, len(table)))


def make_documents(target, manuals, count, first, table):
    made = 0
    for manual in manuals:
        if made == count:
            break
        pages = page_count(manual)
        if pages < 6:
            continue
        # Pages of the middle: past the contents, before the index.
        scored = []
        for page in range(pages // 4 + 1, pages * 3 // 4 + 1):
            lines = running_lines(page_text(manual, page))
            if len(lines) >= 15:
                scored.append((len(lines), page, lines))
            if len(scored) >= 6:
                break
        if len(scored) < PAGES_WANTED:
            continue
        scored.sort(key=lambda s: (-s[0], s[1]))
        chosen = sorted(scored[:PAGES_WANTED], key=lambda s: s[1])
        phrases = phrases_of([l for s in chosen for l in s[2]], PHRASES_PER_DOCUMENT)
        if not phrases:
            continue
        number = first + made
        stem = os.path.join(target, "%02d-%s" % (number, os.path.splitext(os.path.basename(manual))[0]))
        drawn = []
        for _, page, _ in chosen:
            picture = "%s-p%d" % (stem, page)
            subprocess.run(["pdftoppm", "-r", "200", "-gray", "-png", "-singlefile", "-f", str(page),
                            "-l", str(page), manual, picture], check=True)
            drawn.append(picture + ".png")
        form = number % 6
        if form == 0:
            documents = drawn  # pictures, one per page
        elif form == 1:
            documents = [stem + ".tif"]
            subprocess.run(["convert"] + drawn + ["-compress", "lzw", documents[0]], check=True)
        else:
            documents = [stem + ".pdf"]
            subprocess.run(["img2pdf"] + drawn + ["-o", documents[0]], check=True)
        if form != 0:
            for picture in drawn:
                os.remove(picture)
        for phrase in phrases:
            # A phrase of the pictures is in the one of its page; any will do
            # for the share: the document is what has to be found.
            table.append((phrase, documents))
        made += 1
    return made


if __name__ == "__main__":
    main()
