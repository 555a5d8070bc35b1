#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The build's Debian package, made once into OUT for the tests that read it; OUT is emptied
# first, so that no package of an earlier run is read.
# Usage: package_build.sh BUILD_DIR OUT
set -euo pipefail
rm -rf "$2"
mkdir -p "$2"
log=$2/cpack.log
(cd "$1" && cpack -G DEB -B "$2/cpack" >"$log" 2>&1) || { cat "$log" >&2; exit 1; }
debs=("$2"/cpack/*.deb)
if [ "${#debs[@]}" != 1 ] || [ ! -f "${debs[0]}" ]; then
	echo "expected one package, got: ${debs[*]}" >&2
	exit 1
fi
mv "${debs[0]}" "$2/"
echo "package: made $(basename "${debs[0]}")"
