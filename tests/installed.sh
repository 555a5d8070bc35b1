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

# glibc_floor PROGRAM...: the newest glibc version that the programs' version needs name, read
# with readelf -V, which also lists needs that no symbol carries (GLIBC_ABI_DT_RELR, 2.36).
glibc_floor() {
	local needs unknown
	needs=$(readelf -W -V "$@" | sed -n 's/^ *0x[0-9a-f]*: *Name: \(GLIBC_[^ ]*\) .*/\1/p' |
		sed 's/^GLIBC_ABI_DT_RELR$/GLIBC_2.36/') || return 1
	[ -n "$needs" ] || { echo "glibc_floor: $* need nothing of glibc" >&2; return 1; }
	unknown=$(grep -Evx 'GLIBC_[0-9]+(\.[0-9]+)+' <<<"$needs" || true)
	[ -z "$unknown" ] || { echo "glibc_floor: unknown version needs:" $unknown >&2; return 1; }
	sed 's/^GLIBC_//' <<<"$needs" | sort -V | tail -n 1
}
