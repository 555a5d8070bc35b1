#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's install and removal of a release tarball, its commands read from the README, run
# as root under the strict umask 077: under /usr/local and, as another user, under ~/.local.
# Another user then runs the programs (and reads their pages with man, where there is one); the
# removal leaves the prefix as it was, but for the folders that the README names as staying.
# On this machine /usr/local is a prefix of the test's own: empty, with folders of its own
# already there (as Debian's /usr/local has), or missing. In ROOT, a root of BusyBox alone, the
# commands run in its own shell and its own /usr/local, which it does not have; nor has it man.
# Usage (as root): tarball_install_test.sh TARBALL [SOURCE_DIR [ROOT]]
set -euo pipefail
. "$(dirname "$0")/installed.sh"
tarball=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
source_dir=${2:-$(dirname "$0")/..}
root=${3:-}
user=nobody uid=65534
umask 077
# The test's folder: $tmp here, $tmp_in as the commands see it.
if [ -n "$root" ]; then
	[ -x "$root/bin/busybox" ] || { echo "$root is not a root of BusyBox" >&2; exit 1; }
	[ ! -e "$root/usr/local" ] || { echo "$root has a /usr/local already" >&2; exit 1; }
	[ -d "$root/tmp" ] || mkdir -m 1777 "$root/tmp"
	tmp=$(mktemp -d "$root/tmp/utc_install.XXXXXX")
	tmp_in=/tmp/${tmp##*/}
else
	tmp=$(mktemp -d)
	tmp_in=$tmp
fi
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"

# The README's commands for the tarball, those of PREFIX_WORD (/usr/local or ~/.local): the
# install first, the removal second.
section=$(awk '/^### / { on = /^### The tarball/; next } /^## / { on = 0 } on' "$source_dir/README.md")
commands() { # prefix word
	awk -v word="$1" '/^```/ { block = !block; next } block && index($0, word)' <<<"$section"
}
# Folders that the README says stay, named in its paragraph about them, and whether it says
# that the prefix stays where the install made it.
paragraph=$(awk '/^Other folders that the unpack created stay/ { on = 1 } on && !NF { exit } on' \
	<<<"$section")
# shellcheck disable=SC2016 # backquotes of Markdown, not of the shell
staying=$(grep -o '`[a-z][a-z0-9/]*/`' <<<"$paragraph" | tr -d '`' | sed 's|/$||' || true)
[ -n "$staying" ] || { echo "the README names no folder that stays" >&2; exit 1; }
# shellcheck disable=SC2016 # backquotes of Markdown, not of the shell
[[ $paragraph == *'the prefix itself, `/usr/local`'*'`~/.local`, where the `mkdir -p` made it'* ]] ||
	{ echo "the README does not say that a prefix made by the install stays" >&2; exit 1; }

# The entries under a folder, as "PATH TYPE MODE OWNER:GROUP" lines, or PATH and TYPE alone.
listing() { # folder [find format]
	(cd "$1" && find . -mindepth 1 -printf "${2:-%P %y %m %u:%g}\n" | LC_ALL=C sort)
}

# A command as root and as the other user: here, or in ROOT's own shell.
as_root() {
	if [ -n "$root" ]; then
		chroot "$root" /bin/sh -c "$1"
	else
		(cd "$tmp" && sh -c "$1")
	fi
}
as_user() { # home, command
	if [ -n "$root" ]; then
		chroot --userspec="$uid:$uid" "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME="$1" \
			/bin/sh -c "umask 077; $2"
	else
		(cd "$tmp" && runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$1" sh -c "umask 077; $2")
	fi
}

# The programs run, as the other user, and their pages read through man and the prefix's
# share/man, where there is man.
expect_usable() { # prefix as the commands see it, what
	local name out page
	for name in $program_names; do
		out=$(as_user / "$1/bin/$name") || { echo "$2: $user cannot run $name" >&2; exit 1; }
		[[ $out =~ $(program_line "$name") ]] || { echo "$2: $name printed '$out'" >&2; exit 1; }
		[ -z "$root" ] || continue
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
	script=${script//$(basename "$tarball")/$tmp_in/$(basename "$tarball")}
	install=$(sed -n 1p <<<"$script")
	removal=$(sed -n 2p <<<"$script")
}
cp "$tarball" "$tmp/"
chmod 644 "$tmp/$(basename "$tarball")"

# Under /usr/local. Here: a prefix with none of the folders; one that has some already, with
# Debian's setgid staff mode, which they must keep; and none at all. In ROOT: its own, missing.
if [ -n "$root" ]; then
	cases=root
else
	cases='empty existing missing'
fi
for case in $cases; do
	readme_commands /usr/local
	if [ "$case" = root ]; then
		prefix=$root/usr/local prefix_in=/usr/local
	else
		prefix=$tmp/$case/usr/local prefix_in=$prefix
		install=${install//\/usr\/local/$prefix}
		removal=${removal//\/usr\/local/$prefix}
		mkdir -p "$(dirname "$prefix")"
		[ "$case" = missing ] || mkdir "$prefix"
		chmod -R 755 "$tmp/$case"
	fi
	if [ "$case" = existing ]; then
		mkdir -p "$prefix/bin" "$prefix/share/man"
		chgrp -R staff "$prefix"
		chmod 2775 "$prefix/bin" "$prefix/share" "$prefix/share/man"
	fi
	before=''
	[ ! -d "$prefix" ] || before=$(listing "$prefix")
	as_root "$install"
	expect_files "/usr/local ($case prefix)" "$prefix" "$installed_files"
	expect_usable "$prefix_in" "/usr/local ($case prefix)"
	as_root "$removal"
	[ -d "$prefix" ] || { echo "/usr/local ($case prefix): the removal took the prefix" >&2; exit 1; }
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
chown "$uid:$uid" "$home"
# shellcheck disable=SC2088 # the README's word, not a path for this shell
readme_commands '~/.local'
as_user "$tmp_in/home" "$install"
expect_files "the home's .local" "$home/.local" "$installed_files"
expect_usable "$tmp_in/home/.local" "the home's .local"
as_user "$tmp_in/home" "$removal"
expected=$( (echo .local; for folder in $staying; do echo ".local/$folder"; done) | LC_ALL=C sort)
actual=$(cd "$home" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
	echo "the home's .local: the removal leaves other than the README says:" >&2
	diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
	exit 1
fi
[ -z "$root" ] || rm -rf "${root:?}/usr/local"
echo "tarball install: ok (${root:+BusyBox, }/usr/local and ~/.local, umask 077, used by $user)"
