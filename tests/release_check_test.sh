#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release check passes a copy of good release files, and those files repacked as they are;
# and refuses each fault of the table in a copy of its own, for the reason that the table names.
# Each faulty file is repacked as a release would make it, dated from the release, with
# SHA256SUMS (and the package's md5sums, where a row says so) made again, so that the fault is
# what fails it.
# Run as root (the repacked files keep their owners), with .ci/deps release-check installed.
# Usage: release_check_test.sh DIST COMMIT, where DIST was released from COMMIT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../packaging/debian_root.sh"
. "$here/readers.sh"
dist=$1
commit=$(repo_git rev-parse --verify "$2^{commit}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
version=$(repo_git show "$commit:debian/changelog" | changelog_field - Version)
SOURCE_DATE_EPOCH=$(repo_git show "$commit:debian/changelog" | changelog_field - Timestamp)
export SOURCE_DATE_EPOCH
source=utc-clock-${version%-*}
# The programs as the commit's list names them: some rows break the last alone, which a check
# that ran only the first would let pass.
mkdir "$tmp/tree"
repo_git archive --format=tar "$commit" tests src/programs | tar -C "$tmp/tree" -xf -
# shellcheck disable=SC2016 # expanded by the shell that reads the list
programs=$(bash -euo pipefail -c '. "$1" && echo "$program_names"' bash "$tmp/tree/tests/installed.sh")
first=${programs%%$'\n'*}
last=${programs##*$'\n'}
# The files that a row changes: a package and a tarball of two architectures, one of them 32-bit.
deb=utc-clock_${version}_i386.deb
tarball=$source-linux-arm64.tar.gz

# deb_edit SCRIPT [OWNER]: SCRIPT runs in the package unpacked whole (DEBIAN/ holds its control
# files), which is then packed as dpkg-deb packs it: every entry, the top folder's too, owned by
# root, or its files by OWNER (NAME:ID, as tar takes it); the ar members in the order of
# $members, if set.
deb_edit() {
	local dir=$tmp/deb owner=${2:-root:0} order
	read -ra order <<<"${members:-debian-binary control.tar.xz data.tar.xz}"
	rm -rf "$dir" "$tmp/ar"
	dpkg-deb -R "$copy/$deb" "$dir"
	(cd "$dir" && eval "$1")
	rm -rf "$tmp/DEBIAN"
	mv "$dir/DEBIAN" "$tmp/DEBIAN"
	find "$dir" "$tmp/DEBIAN" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
	mkdir "$tmp/ar"
	echo 2.0 >"$tmp/ar/debian-binary"
	packed() { # folder, tarball, owner
		(cd "$1" && find . | LC_ALL=C sort) >"$tmp/entries"
		tar -C "$1" --no-recursion --owner="$3" --group=root:0 -cf - -T "$tmp/entries" | xz -c >"$2"
	}
	packed "$tmp/DEBIAN" "$tmp/ar/control.tar.xz" root:0
	packed "$dir" "$tmp/ar/data.tar.xz" "$owner"
	rm -f "$copy/$deb"
	(cd "$tmp/ar" && ar rc "$copy/$deb" "${order[@]}")
}
# md5sums_again: in deb_edit, the md5sums made again for the files as they are now.
md5sums_again() {
	find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums
}
# installed_size_plus_one: in deb_edit, Installed-Size made one more than the package's.
installed_size_plus_one() {
	awk '/^Installed-Size: / { $2 += 1 } { print }' DEBIAN/control >"$tmp/control"
	cat "$tmp/control" >DEBIAN/control
}
# ELF edits of the kinds a faulty build or a binary editor makes, in place, on a little-endian
# x86 program (the amd64 and i386 files' rows), or on ARM's (float_abi_flagged).
# header_number ELF NAME: the number that readelf -h gives for NAME.
header_number() { LC_ALL=C readelf -hW "$1" | sed -n "s/^ *$2: *\([0-9][0-9]*\) .*/\1/p"; }
# sections ELF: readelf's line of each section, without its number: "NAME TYPE ADDRESS OFFSET
# SIZE ENTRY-SIZE ...".
sections() { LC_ALL=C readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] //p'; }
# write_word ELF OFFSET SIZE VALUE: VALUE written at OFFSET as SIZE bytes, least significant first.
write_word() {
	local bytes='' i value=$4
	for ((i = 0; i < $3; i++)); do
		bytes+=$(printf '\\%03o' $((value & 255)))
		value=$((value >> 8))
	done
	# shellcheck disable=SC2059 # the octal escapes are the format
	printf "$bytes" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# no_relro ELF: its GNU_RELRO program header made PT_NULL, as if linked with -z norelro.
no_relro() {
	local phoff phentsize index
	phoff=$(header_number "$1" 'Start of program headers')
	phentsize=$(header_number "$1" 'Size of program headers')
	index=$(LC_ALL=C readelf -lW "$1" | awk '/^Program Headers:/ { on = 1; next }
		on && /^ *[A-Z]/ && $1 != "Type" { if ($1 == "GNU_RELRO") { print n; exit } n++ }')
	[ -n "$index" ] || { echo "no_relro: $1 has no GNU_RELRO" >&2; return 1; }
	write_word "$1" $((phoff + index * phentsize)) 4 0
}
# float_abi_flagged soft|hard ELF...: each 32-bit ARM program's header flags made EABI version 5
# with that float ABI, as a build for the other ARM port would set them; its attributes, and so
# its Tag_CPU_arch, left as they are.
float_abi_flagged() {
	local abi=$1 flags header elf
	case $abi in
	soft) flags=$((0x05000200)) ;;
	hard) flags=$((0x05000400)) ;;
	*) echo "float_abi_flagged: no float ABI '$abi'" >&2; return 1 ;;
	esac
	shift
	for elf; do
		header=$(LC_ALL=C readelf -hW "$elf")
		[[ $header == *'Class: '*ELF32* && $header == *'Machine: '*ARM* ]] ||
			{ echo "float_abi_flagged: $elf is no 32-bit ARM program" >&2; return 1; }
		write_word "$elf" 36 4 "$flags" # e_flags, in a 32-bit header
		header=$(LC_ALL=C readelf -hW "$elf")
		[[ $header == *"Version5 EABI, $abi-float ABI"* ]] ||
			{ echo "float_abi_flagged: $elf is not flagged $abi-float" >&2; return 1; }
	done
}
# bind_now_cleared ELF: BIND_NOW cleared in its DT_FLAGS, and NOW in its DT_FLAGS_1, so that the
# loader binds its calls lazily, into a table that RELRO has made read-only.
bind_now_cleared() {
	local offset size entries tag bit index word value
	offset=$((16#$(sections "$1" | awk '$1 == ".dynamic" { print $4 }')))
	size=$((16#$(sections "$1" | awk '$1 == ".dynamic" { print $6 }')))
	entries=$(LC_ALL=C readelf -dW "$1" | awk '/^ *0x/ { print $2 }')
	for tag in 'FLAGS 8' 'FLAGS_1 1'; do
		bit=${tag#* }
		index=$(awk -v tag="(${tag% *})" '$0 == tag { print NR - 1; exit }' <<<"$entries")
		[ -n "$index" ] || { echo "bind_now_cleared: $1 has no ${tag% *}" >&2; return 1; }
		word=$((offset + index * size + size / 2))
		value=$(od -An -t "u$((size / 2))" -j "$word" -N "$((size / 2))" "$1" | tr -d ' ')
		write_word "$1" "$word" $((size / 2)) $((value & ~bit))
	done
}
# with_debug_sections ELF: the debug sections of an object compiled with -g added to ELF, as
# start files built with -g bring theirs.
with_debug_sections() {
	local object=$tmp/debug.o name
	echo 'int debugged(void) { return 0; }' | c++ -g -c -x c - -o "$object"
	for name in $(sections "$object" | awk '$1 ~ /^\.debug_/ { print $1 }'); do
		objcopy --dump-section "$name=$tmp/section" "$object"
		objcopy --add-section "$name=$tmp/section" --set-section-flags "$name=readonly,debug" "$1"
	done
}
# boot_clock_program ELF: ELF replaced by a static program of this machine that prints the clock
# since boot, as a build that read CLOCK_MONOTONIC for the calendar clock would: a well-formed
# line of utc_seconds, of a time long before the release.
boot_clock_program() {
	printf '%s\n' '#include <stdio.h>' '#include <time.h>' \
		'int main(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t);' \
		'printf("%lld.%06ld\n", (long long)t.tv_sec, t.tv_nsec / 1000); return 0; }' |
		cc -O2 -static -Wl,--strip-debug -x c - -o "$1"
	chmod 755 "$1"
}
# tar_edit SCRIPT [TAR OPTION...]: SCRIPT runs in the tarball unpacked, which is then packed as
# the release packs it, but with these options, and with other owners if they name them.
tar_edit() {
	local dir=$tmp/tar script=$1 owners=(--owner=0 --group=0 --numeric-owner)
	shift
	[[ "$*" != *--owner* ]] || owners=()
	rm -rf "$dir" && mkdir "$dir"
	tar -C "$dir" -xpzf "$copy/$tarball"
	(cd "$dir" && eval "$script")
	(cd "$dir" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/files"
	tar -C "$dir" --no-recursion --mtime="@$SOURCE_DATE_EPOCH" "${owners[@]}" "$@" \
		-cf - -T "$tmp/files" | gzip -9n >"$copy/$tarball"
}
# source_edit GIT_ARCHIVE_ARGUMENT...: the source tarball made by git archive from these.
source_edit() {
	repo_git archive --format=tar --prefix="$source/" "$@" | gzip -9n >"$copy/$source.tar.gz"
}
gunzip_edit() { # FILE SED_SCRIPT: a compressed text changed by sed
	gzip -dc "$1" | sed "$2" | gzip -9n >"$1.new"
	mv "$1.new" "$1"
}

# Fault | what the check's message must say, or "passes" | how the copy is made faulty.
copy=$tmp/dist
faults=(
	"no fault: the package repacked as it was|passes|deb_edit :"
	"no fault: the tarball repacked as it was|passes|tar_edit :"
	"a world-writable program in the tarball|release: the listing of $tarball|tar_edit 'chmod o+w bin/utc_seconds'"
	"a setuid program in the tarball|release: the listing of $tarball|tar_edit 'chmod u+s bin/utc_parts'"
	"entries owned by uid 0 named nobody:nogroup|release: the listing of $tarball|tar_edit : --owner=nobody:0 --group=nogroup:0"
	"every mtime 0 in the tarball|release: the listing of $tarball|tar_edit : --mtime=@0"
	"an extra file in the tarball|release: the listing of $tarball|tar_edit 'touch bin/date'"
	"a manual page cut down to its header in the tarball|release: utc_parts.1.gz in $tarball|tar_edit 'gunzip_edit share/man/man1/utc_parts.1.gz 5q'"
	"another manual page changed in the tarball|release: utc_seconds.1.gz in $tarball|tar_edit 'gunzip_edit share/man/man1/utc_seconds.1.gz s/Epoch/EPOCH/'"
	"the two programs swapped in the tarball|release: in a bare root|tar_edit 'mv bin/utc_parts x && mv bin/utc_seconds bin/utc_parts && mv x bin/utc_seconds'"
	"another licence in the tarball|release: the licence in $tarball|tar_edit 'echo GPL >>share/doc/utc-clock/LICENSE'"
	"armhf programs in the armel tarball|release: static utc_seconds for armel has the float ABI and processor|tarball=$source-linux-armel.tar.gz tar_edit 'tar -xzf \"\$copy/$source-linux-armhf.tar.gz\" bin'"
	"armhf programs flagged soft-float in the armel tarball|release: static $first for armel has the float ABI and processor 'soft-float ABI/v7', not 'soft-float ABI/v5TE'|tarball=$source-linux-armel.tar.gz tar_edit 'tar -xzf \"\$copy/$source-linux-armhf.tar.gz\" bin && float_abi_flagged soft bin/*'"
	"the armhf programs flagged soft-float|release: static $first for armhf has the float ABI and processor 'soft-float ABI/v7', not 'hard-float ABI/v7'|tarball=$source-linux-armhf.tar.gz tar_edit 'float_abi_flagged soft bin/*'"
	"ppc64el programs in the s390x tarball|release: static $first for s390x is for PowerPC64|tarball=$source-linux-s390x.tar.gz tar_edit 'tar -xzf \"\$copy/$source-linux-ppc64el.tar.gz\" bin'"
	"amd64 programs in the arm64 tarball|release: static utc_seconds for arm64 is for Advanced Micro Devices X86-64|tar_edit 'tar -xzf \"\$copy/$source-linux-amd64.tar.gz\" bin'"
	"a static program that prints a time before the release|static utc_seconds for amd64 prints '|tarball=$source-linux-amd64.tar.gz tar_edit 'boot_clock_program bin/utc_seconds'"
	"the last static program printing the clock since boot|static $last for amd64 prints '|tarball=$source-linux-amd64.tar.gz tar_edit 'boot_clock_program bin/$last'"
	"a static program with debug sections|release: static utc_parts for amd64 has debug sections|tarball=$source-linux-amd64.tar.gz tar_edit 'with_debug_sections bin/utc_parts'"
	"Pre-Depends on a glibc that is nowhere|release: the control fields of $deb|deb_edit 'sed -i \"s/^Pre-Depends: .*/&, libc6 (>= 2.99)/\" DEBIAN/control'"
	"a Pre-Depends added to a package without one|release: the control fields of utc-clock_${version}_amd64.deb|deb=utc-clock_${version}_amd64.deb deb_edit 'sed -i \"/^Depends:/i Pre-Depends: libc6 (>= 2.99)\" DEBIAN/control'"
	"Conflicts with coreutils|release: the control fields of $deb|deb_edit 'sed -i \"/^Package:/a Conflicts: coreutils\" DEBIAN/control'"
	"a Package field other than the file name's|release: the control fields of $deb|deb_edit 'sed -i \"s/^Package: .*/Package: utc-clocks/\" DEBIAN/control'"
	"a Version field other than the file name's|release: the control fields of $deb|deb_edit 'sed -i \"s/^Version: .*/Version: $version+1/\" DEBIAN/control'"
	"a description cut short|release: the control fields of $deb|deb_edit 'sed -i \"/^Description: /{n;d}\" DEBIAN/control'"
	"s390x programs in the amd64 package|release: utc_seconds in utc-clock_${version}_amd64.deb is not for amd64|deb=utc-clock_${version}_amd64.deb deb_edit 'dpkg-deb --fsys-tarfile \"\$copy/utc-clock_${version}_s390x.deb\" | tar -x ./usr/bin && md5sums_again'"
	"an i386 package program without RELRO|W: utc-clock: hardening-no-relro [usr/bin/utc_parts]|deb_edit 'no_relro usr/bin/utc_parts && md5sums_again'"
	"the two programs swapped in the package|release: here, utc_seconds in utc-clock_${version}_amd64.deb prints|deb=utc-clock_${version}_amd64.deb deb_edit 'mv usr/bin/utc_parts x && mv usr/bin/utc_seconds usr/bin/utc_parts && mv x usr/bin/utc_seconds && md5sums_again'"
	"a package program with BIND_NOW cleared|release: utc_seconds in utc-clock_${version}_amd64.deb fails here|deb=utc-clock_${version}_amd64.deb deb_edit 'bind_now_cleared usr/bin/utc_seconds && md5sums_again'"
	"the last package program with BIND_NOW cleared|release: $last in utc-clock_${version}_amd64.deb fails here|deb=utc-clock_${version}_amd64.deb deb_edit 'bind_now_cleared usr/bin/$last && md5sums_again'"
	"a postinst that deletes files|release: the control members of $deb|deb_edit 'printf \"#!/bin/sh\\nrm -rf /usr/local/bin\\n\" >DEBIAN/postinst && chmod 755 DEBIAN/postinst'"
	"a setuid program in the package|release: the listing of $deb|deb_edit 'chmod u+s usr/bin/utc_seconds'"
	"a program that is not executable|release: the listing of $deb|deb_edit 'chmod a-x usr/bin/utc_parts'"
	"a symlink added to /usr/bin|release: the listing of $deb|deb_edit 'ln -s utc_parts usr/bin/date'"
	"an empty folder added|release: the listing of $deb|deb_edit 'mkdir usr/share/empty'"
	"a garbled changelog.Debian.gz|release: the changelog in $deb|deb_edit 'gunzip_edit usr/share/doc/utc-clock/changelog.Debian.gz s/First/Last/ && md5sums_again'"
	"a garbled md5sums, its first line|release: the md5sums of $deb|deb_edit 'sed -i \"1s/^./x/\" DEBIAN/md5sums'"
	"a garbled md5sums, its last line|release: the md5sums of $deb|deb_edit 'sed -i \"\\\$s/^./x/\" DEBIAN/md5sums'"
	"files of uid 1000 named root|release: the listing of $deb|deb_edit : root:1000"
	"an Installed-Size of 1|release: the control fields of $deb|deb_edit 'sed -i \"s/^Installed-Size: .*/Installed-Size: 1/\" DEBIAN/control'"
	"an Installed-Size one more than dpkg-gencontrol's|release: the control fields of $deb|deb_edit installed_size_plus_one"
	"the md5sums lines of the two programs swapped|release: the md5sums of $deb|deb_edit 'sed -i \"1{h;d};2G\" DEBIAN/md5sums'"
	"the ar members reordered, data before control|release: the members of $deb|members=\"debian-binary data.tar.xz control.tar.xz\" deb_edit :"
	"the architecture's sentence left out of the description|release: the control fields of $deb|deb_edit 'sed -i \"/^ On this architecture/d\" DEBIAN/control'"
	"a manual page changed but not its size in the package|release: utc_parts.1.gz in $deb|deb_edit 'gunzip_edit usr/share/man/man1/utc_parts.1.gz s/Epoch/EPOCH/ && md5sums_again'"
	"a garbled lintian override|release: the lintian overrides in $deb|deb_edit 'echo \"utc-clock: no-manual-page\" >>usr/share/lintian/overrides/utc-clock && md5sums_again'"
	"a manual page cut down to its header in the package|release: utc_seconds.1.gz in $deb|deb_edit 'gunzip_edit usr/share/man/man1/utc_seconds.1.gz 5q && md5sums_again'"
	"another copyright file|release: the copyright file in $deb|deb_edit 'sed -i s/MIT/GPL-2+/ usr/share/doc/utc-clock/copyright && md5sums_again'"
	"a source tarball from an older commit|release: $source.tar.gz is not the tree of|source_edit '$commit~1'"
	"a source tarball without tests/|release: $source.tar.gz is not the tree of|source_edit '$commit' ':(exclude)tests'"
	"a source tarball without cmake/arch/|release: $source.tar.gz is not the tree of|source_edit '$commit' ':(exclude)cmake/arch'"
	"a wrong checksum in SHA256SUMS|release: SHA256SUMS, not as expected|sed -i '1s/^./x/' \"\$copy/SHA256SUMS\"; touch \"\$copy/.sums-kept\""
	"a file that SHA256SUMS does not name|release: SHA256SUMS, not as expected|sed -i '\$d' \"\$copy/SHA256SUMS\"; touch \"\$copy/.sums-kept\""
	"a file of no release|$copy: files differ from what was expected|touch \"\$copy/utc-clock_${version}_all.deb\""
	"an empty folder in dist/|release: $copy holds entries other than files|mkdir \"\$copy/extra\""
)

# The good files pass first: a check that refuses everything would pass every row.
cp -a "$dist" "$copy"
if ! out=$(bash "$here/../packaging/check_release.sh" "$copy" "$commit" 2>&1); then
	printf '%s\n' "$out" >&2
	echo "release check: it refuses the good release files" >&2
	exit 1
fi
failed=0
for row in "${faults[@]}"; do
	IFS='|' read -r fault message edit <<<"$row"
	rm -rf "$copy"
	cp -a "$dist" "$copy"
	eval "$edit"
	if [ ! -e "$copy/.sums-kept" ]; then
		(cd "$copy" && sha256sum -- *.tar.gz *.deb >SHA256SUMS)
	fi
	rm -f "$copy/.sums-kept"
	status=0
	out=$(bash "$here/../packaging/check_release.sh" "$copy" "$commit" 2>&1) || status=$?
	if [ "$message" = passes ]; then
		if [ "$status" = 0 ]; then
			echo "passed: $fault"
		else
			printf 'FAILED: %s: the check refuses it (%s):\n%s\n' "$fault" "$status" "$out" >&2
			failed=1
		fi
	elif [ "$status" = 0 ]; then
		echo "FAILED: $fault: the check passes it" >&2
		failed=1
	elif [[ $out != *"$message"* ]]; then
		printf 'FAILED: %s: the check fails (%s) without "%s":\n%s\n' "$fault" "$status" \
			"$message" "$out" >&2
		failed=1
	else
		echo "refused: $fault"
	fi
done
[ "$failed" = 0 ] || exit 1
echo "release check: ok (the good files pass, and every row of ${#faults[@]} as it should)"
