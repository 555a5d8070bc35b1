#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's table of release files says what cmake/arch/ says: a row for each architecture,
# with its uname -m names, its files of this version, its kernel floor and its glibc floor, and
# no other rows.
# Usage: readme_test.sh SOURCE_DIR
set -euo pipefail
. "$1/cmake/arch.sh"
. "$1/tests/readers.sh"
# The version of the changelog's newest entry, which the release files carry.
version=$(changelog_field "$1/debian/changelog" Version)
# shellcheck disable=SC2016 # backquotes of Markdown, not of the shell
table=$(grep '^| `[a-z0-9_]*`.* | `utc-clock-' "$1/README.md" || true)
expected=$(for arch in $(arch_names); do
	unames=$(arch_fact "$arch" UNAME)
	unames=\`${unames// /\`, \`}\`
	# shellcheck disable=SC2016 # backquotes of Markdown, not of the shell
	printf '| %s | `utc-clock-%s-linux-%s.tar.gz` | `utc-clock_%s_%s.deb` | %s | %s |\n' \
		"$unames" "${version%-*}" "$arch" "$version" "$arch" \
		"$(arch_fact "$arch" KERNEL_FLOOR)" "$(arch_fact "$arch" GLIBC_FLOOR)"
done)
if [ "$table" != "$expected" ]; then
	echo "the README's table of release files differs from cmake/arch/:" >&2
	diff <(printf '%s\n' "$expected") <(printf '%s\n' "$table") >&2 || true
	exit 1
fi
# Every file name of the release elsewhere in the README carries the version too.
names=$(grep -o 'utc-clock[-_][0-9][0-9.]*[0-9]\(-[0-9][0-9]*\)\?' "$1/README.md" || true)
[ -n "$names" ] || { echo "the README names no release file" >&2; exit 1; }
# And so do the notes that it shows.
names+=$'\n'$(grep -o '"version":"[^"]*"' "$1/README.md" || true)
stale=$(grep -vx -e "utc-clock-${version%-*}" -e "utc-clock_$version" \
	-e "\"version\":\"${version%-*}\"" -e "\"version\":\"$version\"" <<<"$names" || true)
[ -z "$stale" ] || { echo "the README names release files of another version: $stale" >&2; exit 1; }
echo "readme: ok ($(wc -l <<<"$table") architectures, $(wc -l <<<"$names") versions named)"
