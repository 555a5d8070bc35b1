# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What the shell scripts read of a changelog and of a program, each with the tool made for it.
# Sourced by bash.
#   changelog_field CHANGELOG FIELD  FIELD (Version, Timestamp, Date) of the newest entry of
#                       CHANGELOG (- for standard input), as dpkg-parsechangelog reads it
#   linking_of ELF      static or dynamic: whether the program ELF has no program interpreter
#                       (INTERP segment) or has one, as readelf reads it
# Each fails, saying why, when it reads nothing.

changelog_field() {
	local value
	command -v dpkg-parsechangelog >/dev/null ||
		{ echo "changelog_field: needs dpkg-parsechangelog: apt-get install dpkg-dev" >&2; return 1; }
	value=$(dpkg-parsechangelog -l "$1" -S"$2") || return 1
	[ -n "$value" ] || { echo "changelog_field: $1 gives no $2" >&2; return 1; }
	echo "$value"
}

linking_of() {
	local segments
	segments=$(LC_ALL=C readelf -lW "$1") || return 1
	grep -Eq '^ +LOAD ' <<<"$segments" || { echo "linking_of: $1 is no program" >&2; return 1; }
	if grep -Eq '^ +INTERP ' <<<"$segments"; then
		echo dynamic
	else
		echo static
	fi
}
