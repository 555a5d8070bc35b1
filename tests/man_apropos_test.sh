#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `man -k clock` finds both pages: man-db indexes the built pages' NAME lines, and apropos run
# on that index alone lists each program. The package says "calendar clock", so a user looks
# for that word.
# Usage: man_apropos_test.sh APROPOS PAGE.1.gz...
set -euo pipefail
apropos=$1
shift
# man-db installs the two together.
mandb=$(dirname "$apropos")/mandb
[ -x "$mandb" ] || { echo "no mandb beside $apropos" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/man1"
cp "$@" "$tmp/man1/"
unset MANPATH MANOPT
"$mandb" -q "$tmp"

# --long: no cut at the terminal's width. Nothing found is exit status 16.
found=$("$apropos" --long -M "$tmp" clock) || { echo "apropos clock: nothing found" >&2; exit 1; }
printf '%s\n' "$found"
for page in "$@"; do
	name=$(basename "$page" .1.gz)
	if ! grep -q "^$name (1) " <<<"$found"; then
		echo "apropos clock does not list $name" >&2
		exit 1
	fi
done
echo "man -k clock: ok"
