#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing, benchmarking and running
# Quelvano needs. Safe to run again: it only calls apt-get for what is missing.
# Usage: scripts/install-deps.sh [--bench-corpus]
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format ccache
  # the fuzz harnesses (libFuzzer comes with clang)
  clang libclang-rt-14-dev
  # window toolkit (Widgets, PrintSupport, Test come with qt6-base-dev)
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6svg6 fonts-liberation2
  # Qt's own dialogs in Italian
  qt6-translations-l10n
  # engine libraries
  libzip-dev libexpat1-dev libcurl4-openssl-dev libgmime-3.0-dev libxml2-dev
  # the compound files of Word and Excel 97-2003 (a workbook's sheet names)
  libgsf-1-dev
  # the PDF text extractor: the library pdftotext is built on, and its confinement
  libpoppler-private-dev libseccomp-dev
  # poppler's character maps of Chinese, Japanese and Korean fonts
  poppler-data
  # the words of scanned pages and pictures (OCR), Italian and English
  libtesseract-dev libleptonica-dev tesseract-ocr-ita tesseract-ocr-eng
  # letter case, accents and compatibility forms of every Unicode character
  libicu-dev
  # the text cache's store, the packing and the checksum of its entries
  libsqlite3-dev liblz4-dev libxxhash-dev
  # the members of ZIP, TAR and 7z archives and of compressed single documents
  libarchive-dev
  # the command line's machine-readable output
  nlohmann-json3-dev
  # programs the application runs
  poppler-utils wmctrl procps xdg-utils
  # the converters of Word and Excel 97-2003 files (catdoc, xls2csv)
  catdoc
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev qpdf findutils
  # a real mail server and certificates for the e-mail tests
  python3-aiosmtpd openssl
  # tools the end-to-end benchmark compares with (and makes scans with)
  pdfgrep ugrep odt2txt docx2txt unrtf html2text tesseract-ocr img2pdf
  # the archive tools the archives benchmark unpacks with and packs its archives with
  zip unzip p7zip-full zstd xz-utils
  # looking at the window
  xvfb xauth xdotool imagemagick
  # the package and the checks of its desktop entry and metainfo
  dpkg-dev desktop-file-utils appstream lintian
)
# --bench-corpus: documentation packages whose PDF manuals bench/compare.sh searches.
if [ "${1:-}" = --bench-corpus ]; then
  packages+=(texlive-latex-recommended-doc r-doc-pdf gnuplot-doc asymptote-doc)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
# Another apt-get at work (an unattended upgrade, say) holds the lock: wait for
# it, up to ten minutes, instead of failing at once.
apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600)
# Refresh the package lists only when they are absent or when an install fails on them.
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e '^lock$' -e '^partial$' -e '^auxfiles$')" ]; then
  "${apt[@]}" update
fi
if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; then
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi
