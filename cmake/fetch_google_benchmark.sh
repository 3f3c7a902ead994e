#!/usr/bin/env bash
# Puts Google Benchmark's source at DEST_DIR/benchmark-src, from Debian's
# source package, using a private apt state so the machine's own apt
# configuration stays untouched. Does nothing when the source is there.
# Usage: cmake/fetch_google_benchmark.sh DEST_DIR
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 DEST_DIR" >&2; exit 2; }
DEST=$1
SOURCE_DIR=$DEST/benchmark-src
[ -f "$SOURCE_DIR/CMakeLists.txt" ] && exit 0

# The same archive the machine's binary packages come from.
URI=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
URI=${URI:-http://deb.debian.org/debian}

APT_DIR=$DEST/apt
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$DEST/download"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $URI bookworm main" \
  >"$APT_DIR/sources.list"
APT_OPTIONS=(
  -o "Dir::Etc::SourceList=$APT_DIR/sources.list"
  -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$APT_DIR/lists"
  -o "Dir::Cache=$APT_DIR/cache"
)
apt-get "${APT_OPTIONS[@]}" update -q >&2
(cd "$DEST/download" && apt-get "${APT_OPTIONS[@]}" source --download-only benchmark >&2)

orig=$(ls "$DEST"/download/benchmark_*.orig.tar.* | head -n 1)
[ -f "$orig" ] || { echo "no orig tarball of benchmark was downloaded" >&2; exit 1; }
unpack=$DEST/benchmark-unpack
rm -rf "$unpack"
mkdir -p "$unpack"
tar -xf "$orig" -C "$unpack"
top=$(find "$unpack" -mindepth 1 -maxdepth 1 -type d | head -n 1)
rm -rf "$SOURCE_DIR"
mv "$top" "$SOURCE_DIR"
rm -rf "$unpack"
echo "Google Benchmark source in $SOURCE_DIR" >&2
