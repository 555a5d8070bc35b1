#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every shell script of the tree, clean under shellcheck (with the tree's .shellcheckrc): those
# named *.sh and those whose first line starts bash or sh.
# Usage: shellcheck_test.sh SOURCE_DIR SHELLCHECK
set -euo pipefail
cd "$1"
# Before 0.8 (Debian 11's 0.7.1), shellcheck follows no source path relative to the script and
# flags the line breaks of every script that a root runs: findings of its own, not of the scripts.
version=$("$2" --version | sed -n 's/^version: //p')
if [ "$(printf '%s\n' 0.8 "$version" | sort -V | head -n 1)" != 0.8 ]; then
	echo "skipped: shellcheck $version is older than 0.8"
	exit 77
fi
scripts=()
while IFS= read -r -d '' file; do
	first=$(head -n 1 -- "$file")
	if [[ $file == *.sh || $first =~ ^#!([^[:space:]]*/)?(env[[:space:]]+)?(ba|da)?sh([[:space:]]|$) ]]; then
		scripts+=("$file")
	fi
# Build folders, whatever their names, hold no script of the tree.
done < <(find . \( -path ./.git -o -path ./build -o -path ./dist -o -path ./dist.new -o \
	\( -type d -exec test -e '{}/CMakeCache.txt' \; \) \) -prune -o -type f -print0 | LC_ALL=C sort -z)
# No script found would be a test of nothing.
((${#scripts[@]})) || { echo "no shell script found under $1" >&2; exit 1; }
"$2" -x -- "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts clean"
