#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# No shell script of the project pipes into grep -q: under pipefail, grep's exit at the first
# match kills the writer with SIGPIPE and makes the pipeline false, so a negated check passes.
# Usage: early_exit_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
mapfile -t scripts < <(git ls-files -- '*.sh' .ci/run .ci/deps 2>/dev/null ||
	find . \( -path ./build -o -path ./dist \) -prune -o \
		\( -name '*.sh' -o -path ./.ci/run -o -path ./.ci/deps \) -type f -print)
[ "${#scripts[@]}" -gt 0 ] || { echo "no shell scripts found" >&2; exit 1; }
# Lines continued with a backslash or a trailing pipe are joined first.
found=$(awk '
	{ line = (held == "" ? "" : held " ") $0; start = (held == "" ? FNR : start); held = "" }
	line ~ /(\||\\)[[:space:]]*$/ { held = line; sub(/\\[[:space:]]*$/, "", held); next }
	line ~ /(^|[^|])\|[[:space:]]*grep([[:space:]]+-[^[:space:]]+)*[[:space:]]+(-[[:alpha:]]*q[[:alpha:]]*|--quiet|--silent)([[:space:]]|$)/ {
		print FILENAME ":" start ": " line
	}' "${scripts[@]}")
if [ -n "$found" ]; then
	printf '%s\n' "$found" >&2
	echo "pipes into grep -q: read the output whole, then test it" >&2
	exit 1
fi
echo "early exit: ok (${#scripts[@]} scripts)"
