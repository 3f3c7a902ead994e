#!/usr/bin/env bash
# Puts the source of one Debian source package at DEST_DIR/NAME-src (the
# upstream tarball, unpacked), using a private apt state so the machine's
# own apt configuration stays untouched. Does nothing when it is there.
# Usage: cmake/fetch_debian_source.sh SOURCE_PACKAGE DEST_DIR
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 SOURCE_PACKAGE DEST_DIR" >&2; exit 2; }
PACKAGE=$1
# Absolute, since apt reads relative paths in its options against /etc/apt.
mkdir -p "$2"
DEST=$(cd "$2" && pwd)
SOURCE_DIR=$DEST/$PACKAGE-src
[ -f "$SOURCE_DIR/CMakeLists.txt" ] && exit 0

# The same archive the machine's binary packages come from.
URI=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
URI=${URI:-http://deb.debian.org/debian}

APT_DIR=$DEST/apt
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$DEST/download-$PACKAGE"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $URI bookworm main" \
  >"$APT_DIR/sources.list"
APT_OPTIONS=(
  -o "Dir::Etc::SourceList=$APT_DIR/sources.list"
  -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$APT_DIR/lists"
  -o "Dir::Cache=$APT_DIR/cache"
)
ls "$APT_DIR"/lists/*Sources* >/dev/null 2>&1 || apt-get "${APT_OPTIONS[@]}" update -q >&2
(cd "$DEST/download-$PACKAGE" && apt-get "${APT_OPTIONS[@]}" source --download-only "$PACKAGE" >&2)

# The upstream tarball; extra component tarballs (test data) are not needed.
orig=$(ls "$DEST/download-$PACKAGE"/"${PACKAGE}"_*.orig.tar.* | head -n 1)
[ -f "$orig" ] || { echo "no orig tarball of $PACKAGE was downloaded" >&2; exit 1; }
unpack=$DEST/$PACKAGE-unpack
rm -rf "$unpack"
mkdir -p "$unpack"
tar -xf "$orig" -C "$unpack"
top=$(find "$unpack" -mindepth 1 -maxdepth 1 -type d | head -n 1)
rm -rf "$SOURCE_DIR"
mv "$top" "$SOURCE_DIR"
rm -rf "$unpack" "$DEST/download-$PACKAGE"
echo "$PACKAGE source in $SOURCE_DIR" >&2
