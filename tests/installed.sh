# SPDX-License-Identifier: MIT
# Checks shared by the install and package tests, on a tree of installed files.
# Sourced; the caller sets -euo pipefail.

# expect_files WHAT ROOT EXPECTED: the regular files under ROOT are exactly EXPECTED, one path a
# line, sorted.
expect_files() {
	local actual
	actual=$(cd "$2" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
	if [ "$actual" != "$3" ]; then
		printf '%s: files differ from what was expected:\n' "$1" >&2
		diff <(printf '%s\n' "$3") <(printf '%s\n' "$actual") >&2 || true
		exit 1
	fi
}

# expect_working PREFIX EMULATOR...: the installed programs run and print their lines, and their
# manual pages are the right ones.
expect_working() {
	local prefix=$1 page
	shift
	"$@" "$prefix/bin/utc_parts" | grep -Eqx -- '-?[0-9]+\.[0-9]{9}'
	"$@" "$prefix/bin/utc_seconds" | grep -Eqx -- '-?[0-9]+\.[0-9]{6}'
	for page in utc_parts utc_seconds; do
		gzip -dc "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.Nm $page\$"
	done
}
