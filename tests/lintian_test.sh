#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lintian on the Debian package of the build: errors and warnings fail; info and pedantic tags
# are shown for the reader.
# Usage: lintian_test.sh BUILD_DIR LINTIAN
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$1" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; exit 1; }
debs=("$tmp"/out/*.deb)
[ "${#debs[@]}" = 1 ] || { echo "expected one package, got: ${debs[*]}" >&2; exit 1; }
"$2" --pedantic --display-info --fail-on error,warning "${debs[0]}"
echo "lintian: ok ($(basename "${debs[0]}"))"
