#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages as configured, before they are compressed and installed: each names its
# program and carries the project's version and a date no later than the release's.
# Usage: man_pages_test.sh VERSION PAGE...
set -euo pipefail
. "$(dirname "$0")/installed.sh"
version=$1
shift
[ "$#" -gt 0 ] || { echo "no manual page given" >&2; exit 1; }
for page in "$@"; do
	text=$(cat "$page")
	expect_page "$page" "$(basename "$page" .1)" "$text" "$version"
done
echo "manual pages: ok ($# pages, version $version)"
