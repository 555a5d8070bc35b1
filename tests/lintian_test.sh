#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lintian on the Debian package of the build (package_build.sh made it in PACKAGE_DIR): errors
# and warnings fail; info and pedantic tags are shown for the reader.
# Usage: lintian_test.sh PACKAGE_DIR LINTIAN
set -euo pipefail
debs=("$1"/*.deb)
if [ "${#debs[@]}" != 1 ] || [ ! -f "${debs[0]}" ]; then
	echo "expected one package, got: ${debs[*]}" >&2
	exit 1
fi
"$2" --pedantic --display-info --fail-on error,warning "${debs[0]}"
echo "lintian: ok ($(basename "${debs[0]}"))"
