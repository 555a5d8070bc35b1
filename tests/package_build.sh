#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The build's Debian package, made once into OUT for the tests that read it; OUT is emptied
# first, so that no package of an earlier run is read.
# Usage: package_build.sh BUILD_DIR OUT
set -euo pipefail
rm -rf "$2"
mkdir -p "$2"
log=$2/build_deb.log
deb=$(bash "$(dirname "$0")/../packaging/build_deb.sh" "$1" "$2" 2>"$log") || { cat "$log" >&2; exit 1; }
debs=("$2"/*.deb)
if [ "${#debs[@]}" != 1 ] || [ "${debs[0]}" != "$deb" ]; then
	echo "expected one package, $deb, got: ${debs[*]}" >&2
	exit 1
fi
echo "package: made $(basename "$deb")"
