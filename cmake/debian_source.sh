#!/bin/sh
# Fetches and unpacks a Debian source package into DEST (the cross build's copy of a library):
#   debian_source.sh PACKAGE DEST
# apt-get source takes the newest version the deb-src entries list (scripts/install-deps.sh adds
# them); when a mirror lacks that one, the older versions listed are tried in turn. The sources
# are checked against the archive's signed lists; Debian's patches are applied.
set -eu
package=$1 dest=$2
parent=$(dirname "$dest")
mkdir -p "$parent"
versions=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -r -V -u)
if [ -z "$versions" ]; then
  echo "$package: no deb-src entry lists it (run: sh scripts/install-deps.sh windows)" >&2
  exit 1
fi
for version in $versions; do
  work=$(mktemp -d "$parent/.fetch-XXXXXX")
  if (cd "$work" && apt-get source -qq "$package=$version" >fetch.log 2>&1); then
    unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    rm -rf "$dest"
    mv "$unpacked" "$dest"
    rm -rf "$work"
    echo "$package $version unpacked in $dest"
    exit 0
  fi
  echo "$package $version: $(grep -m 1 '^E:' "$work/fetch.log" || tail -n 1 "$work/fetch.log")" >&2
  rm -rf "$work"
done
echo "$package: no version could be fetched" >&2
exit 1
