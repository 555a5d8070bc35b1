#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A plain cmake --install honours --prefix and DESTDIR, and installs the programs, their pages
# and the licence: Debian's own files are for the package alone.
# Usage: install_test.sh BUILD_DIR VERSION [EMULATOR...]
set -euo pipefail
. "$(dirname "$0")/installed.sh"
build=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

DESTDIR="$tmp/root" cmake --install "$build" --prefix /opt/utc >/dev/null
expect_files "cmake --install" "$tmp/root" "$(under opt/utc "$installed_files")"
expect_working "$tmp/root/opt/utc" "$version" "${@:3}"
cmp "$tmp/root/opt/utc/share/doc/utc-clock/LICENSE" "$(dirname "$0")/../LICENSE"
echo "install: ok"
