#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's commands for a download and for the Debian package, read from the README and run
# as written, as a new user would run them (as root, without sudo):
# - the checksum line, for each release file, in a folder that holds SHA256SUMS and that file
#   alone, with GNU's sha256sum and BusyBox's; it must refuse the file when a byte of it changed;
# - the package's install and removal in fresh Debian roots, which have no package lists yet,
#   as a new container has not: amd64's package in Debian 11, 12 and 13, and i386's, which pulls
#   in sse2-support from the archive, in Debian 12, the first release that it installs on. The programs must run once it is installed,
#   and the removal must leave the root with the packages it had before.
# Usage (as root, with .ci/deps chroot): package_install_test.sh DIST
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
. "$here/../packaging/debian_root.sh"
dist=$(cd "$1" && pwd -P)
tmp=$(mktemp -d)
trap 'rm -rf --one-file-system "$tmp"' EXIT

# The commands of a fenced block of the README's that holds WORD, one a line, without sudo.
readme_commands() { # word
	awk -v word="$1" '
		/^## / { on = $0 == "## Installing" }
		/^```/ { if (block && found) exit; block = !block; found = 0; text = ""; next }
		on && block { text = text $0 "\n"; if (index($0, word)) found = 1 }
		END { if (found) printf "%s", text }
	' "$here/../README.md" | sed 's/^sudo //'
}

# The checksum line.
line=$(readme_commands 'sha256sum')
[ "$(wc -l <<<"$line")" = 1 ] || { echo "README: not one checksum line: $line" >&2; exit 1; }
shown=$(grep -o 'utc-clock[^ $]*' <<<"$line") ||
	{ echo "README: the checksum line names no file: $line" >&2; exit 1; }
files=$(dpkg -L busybox-static) || { echo "no busybox-static (.ci/deps chroot)" >&2; exit 1; }
busybox=$(grep -x -m 1 -e /bin/busybox -e /usr/bin/busybox <<<"$files") ||
	{ echo "busybox-static holds no busybox" >&2; exit 1; }
mkdir "$tmp/busybox"
for tool in sh grep sha256sum; do
	ln -s "$busybox" "$tmp/busybox/$tool"
done
checksum() { # folder, sha256sum of GNU or BusyBox
	case $2 in
	gnu) (cd "$1" && sh -c "$command") >"$tmp/out" 2>&1 ;;
	busybox) (cd "$1" && PATH=$tmp/busybox sh -c "$command") >"$tmp/out" 2>&1 ;;
	esac
}
files=$(cut -d ' ' -f 3 "$dist/SHA256SUMS")
[ -n "$files" ] || { echo "$dist/SHA256SUMS names no file" >&2; exit 1; }
for file in $files; do
	command=${line//$shown/$file}
	for tool in gnu busybox; do
		rm -rf "$tmp/download" && mkdir "$tmp/download"
		cp "$dist/SHA256SUMS" "$dist/$file" "$tmp/download/"
		checksum "$tmp/download" "$tool" ||
			{ echo "checksum of $file alone, $tool: failed: $(cat "$tmp/out")" >&2; exit 1; }
		[ "$(cat "$tmp/out")" = "$file: OK" ] ||
			{ echo "checksum of $file alone, $tool: printed $(cat "$tmp/out")" >&2; exit 1; }
		# The first byte changed.
		{ printf 'X'; tail -c +2 "$dist/$file"; } >"$tmp/download/$file"
		if checksum "$tmp/download" "$tool"; then
			echo "checksum of $file, $tool: a changed file passed: $(cat "$tmp/out")" >&2
			exit 1
		fi
	done
done
echo "checksum line: ok ($(wc -w <<<"$files") files, GNU and BusyBox)"

# The package's commands, in a fresh root of SUITE and ARCH, with the package in the folder
# where they run. apt asks before it installs more than the file or removes anything: answer yes.
package=$(readme_commands 'apt install')
[ -n "$package" ] || { echo "README: no package commands" >&2; exit 1; }
# shellcheck disable=SC2016 # expanded in the root
in_root='
	set -euo pipefail
	. /root/utc_clock/tests/installed.sh
	state() {
		dpkg-query -W -f="\${db:Status-Abbrev} \${binary:Package} \${Version}\n" |
			awk "\$1 != \"un\"" | LC_ALL=C sort
	}
	cd /root/import
	installed=false before=""
	while IFS= read -r command; do
		printf "+ %s\n" "$command"
		case $command in apt\ install\ *) before=$(state) ;; esac
		sh -c "$command" <<<"$(printf "y\n%.0s" 1 2 3)"
		case $command in
		apt\ install\ *)
			status=$(dpkg-query -W -f="\${db:Status-Abbrev}" utc-clock)
			[ "$status" = "ii " ] || { echo "utc-clock is not installed: $status" >&2; exit 1; }
			for name in $program_names; do
				out=$("/usr/bin/$name")
				format=$(program_line "$name")
				[[ $out =~ $format ]] || { echo "$name printed $out" >&2; exit 1; }
			done
			installed=true
			;;
		esac
	done </root/commands
	$installed || { echo "no command installed the package" >&2; exit 1; }
	after=$(state)
	if [ "$after" != "$before" ]; then
		echo "the removal leaves the root other than it was:" >&2
		diff <(printf "%s\n" "$before") <(printf "%s\n" "$after") >&2 || true
		exit 1
	fi
	echo "package: installed, run and removed"
'
for root in bullseye/amd64 bookworm/amd64 trixie/amd64 bookworm/i386; do
	suite=${root%/*} arch=${root#*/}
	echo "=== Debian $suite, $arch"
	deb=$(cd "$dist" && echo utc-clock_*_"$arch".deb)
	rm -rf "$tmp/import" && mkdir "$tmp/import"
	cp "$dist/$deb" "$tmp/import/"
	sed -E "s/utc-clock_[^ ]*_amd64\.deb/$deb/" <<<"$package" >"$tmp/import/commands"
	debian_root "$suite" "cp /root/import/commands /root/commands; $in_root" "$tmp/import" "" "$arch"
done
echo "package install: ok"
