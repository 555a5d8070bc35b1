#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's install and removal of a release tarball, its commands read from the README, run
# as root under the strict umask 077: under /usr/local (here a prefix of the test's own, empty or
# with folders of its own already there, as Debian's /usr/local has) and, as another user, under
# ~/.local. Another user then runs the programs and reads their pages with man; the removal
# leaves the prefix as it was, but for the folders that the README names as staying.
# Usage (as root): tarball_install_test.sh TARBALL [SOURCE_DIR]
set -euo pipefail
. "$(dirname "$0")/installed.sh"
tarball=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
source_dir=${2:-$(dirname "$0")/..}
user=nobody
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
umask 077

# The README's commands for the tarball, those of PREFIX_WORD (/usr/local or ~/.local): the
# install first, the removal second.
section=$(awk '/^### / { on = /^### The tarball/; next } /^## / { on = 0 } on' "$source_dir/README.md")
commands() { # prefix word
	awk -v word="$1" '/^```/ { block = !block; next } block && index($0, word)' <<<"$section"
}
# Folders that the README says stay, named in its paragraph about them.
paragraph=$(awk '/^Other folders that the unpack created stay/ { on = 1 } on && !NF { exit } on' \
	<<<"$section")
# shellcheck disable=SC2016 # backquotes of Markdown, not of the shell
staying=$(grep -o '`[a-z][a-z0-9/]*/`' <<<"$paragraph" | tr -d '`' | sed 's|/$||' || true)
[ -n "$staying" ] || { echo "the README names no folder that stays" >&2; exit 1; }

# The entries under a folder, as "PATH TYPE MODE OWNER:GROUP" lines, or PATH and TYPE alone.
listing() { # folder [find format]
	(cd "$1" && find . -mindepth 1 -printf "${2:-%P %y %m %u:%g}\n" | LC_ALL=C sort)
}

# The programs run and their pages read, as the other user, through man and the prefix's
# share/man.
expect_usable() { # prefix, what
	local name out page
	for name in $program_names; do
		out=$(runuser -u "$user" -- "$1/bin/$name") || { echo "$2: $user cannot run $name" >&2; exit 1; }
		[[ $out =~ $(program_line "$name") ]] || { echo "$2: $name printed '$out'" >&2; exit 1; }
		page=$(env -i PATH=/usr/bin:/bin MANWIDTH=80 LC_ALL=C.UTF-8 man -P cat -l \
			"$1/share/man/man1/$name.1.gz")
		out=$(runuser -u "$user" -- env -i PATH=/usr/bin:/bin MANWIDTH=80 LC_ALL=C.UTF-8 \
			MANPATH="$1/share/man" man -P cat "$name") ||
			{ echo "$2: $user's man $name failed" >&2; exit 1; }
		[ "$out" = "$page" ] || { echo "$2: $user's man $name is not the page" >&2; exit 1; }
	done
}

# readme_commands WORD: the README's two commands for the prefix WORD (/usr/local or
# ~/.local), as $install and $removal, run as root or its user; the tarball is that of the test.
readme_commands() {
	local script
	script=$(commands "$1")
	[ "$(wc -l <<<"$script")" = 2 ] ||
		{ echo "README: not one install and one removal command for $1: $script" >&2; exit 1; }
	script=${script//sudo /}
	script=${script//$(basename "$tarball")/$tmp/$(basename "$tarball")}
	install=$(sed -n 1p <<<"$script")
	removal=$(sed -n 2p <<<"$script")
}
cp "$tarball" "$tmp/"
chmod 644 "$tmp/$(basename "$tarball")"

# Under /usr/local: a prefix with none of the folders, and one that has some already, with
# Debian's setgid staff mode, which they must keep.
for case in empty existing; do
	prefix=$tmp/$case/usr/local
	mkdir -p "$prefix"
	chmod -R 755 "$tmp/$case"
	if [ "$case" = existing ]; then
		mkdir -p "$prefix/bin" "$prefix/share/man"
		chgrp -R staff "$prefix"
		chmod 2775 "$prefix/bin" "$prefix/share" "$prefix/share/man"
	fi
	before=$(listing "$prefix")
	readme_commands /usr/local
	(cd "$tmp" && sh -c "${install//\/usr\/local/$prefix}")
	expect_files "/usr/local ($case prefix)" "$prefix" "$installed_files"
	expect_usable "$prefix" "/usr/local ($case prefix)"
	(cd "$tmp" && sh -c "${removal//\/usr\/local/$prefix}")
	# What stays: the prefix's own folders as they were, and the folders named in the README.
	after=$(listing "$prefix")
	kept=$(LC_ALL=C comm -23 <(printf '%s\n' "$before") <(printf '%s\n' "$after"))
	[ -z "$kept" ] ||
		{ echo "/usr/local ($case prefix): these changed or went: $kept" >&2; exit 1; }
	expected=$( (for folder in $staying; do echo "$folder d"; done
		[ -z "$before" ] || cut -d ' ' -f 1,2 <<<"$before") | LC_ALL=C sort -u)
	actual=$(listing "$prefix" '%P %y')
	if [ "$actual" != "$expected" ]; then
		echo "/usr/local ($case prefix): the removal leaves other than the README says:" >&2
		diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
		exit 1
	fi
done

# Under ~/.local, as the other user, in a home of its own without ~/.local.
home=$tmp/home
mkdir -m 755 "$home"
chown "$user:" "$home"
# shellcheck disable=SC2088 # the README's word, not a path for this shell
readme_commands '~/.local'
as_user() {
	(cd "$tmp" && runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" sh -c "umask 077; $1")
}
as_user "$install"
expect_files "the home's .local" "$home/.local" "$installed_files"
as_user "$removal"
expected=$( (echo .local; for folder in $staying; do echo ".local/$folder"; done) | LC_ALL=C sort)
actual=$(cd "$home" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
	echo "the home's .local: the removal leaves other than the README says:" >&2
	diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
	exit 1
fi
echo "tarball install: ok (/usr/local and ~/.local, umask 077, read by $user)"
