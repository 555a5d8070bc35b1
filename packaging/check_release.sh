#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files in DIST, compared with what the release commit COMMIT makes: every file named
# and summed; the source tarball that commit's tree; each package's control fields, control
# members, listing, sums and files but the programs, and each tarball's listing and files but the
# programs, whole, exactly as expected; the programs, whose bytes are the build's, by the facts
# below; then the package programs of this machine's architecture run here and the static
# programs in a root that holds nothing else, each printing its line, and lintian on every
# package. The programs' hardening is the linkage tests' (CI runs the suite against every release
# program); here, that each is for its architecture (its machine and, on ARM, its float ABI and
# processor), dynamic or static, the static ones without debug sections but with their symbol
# table. The lists of programs and files and the architectures' facts are read from the commit's
# tree.
# Run by packaging/release.sh as root, with .ci/deps release-check installed.
# Usage: check_release.sh DIST COMMIT
set -euo pipefail
# tar lists times in the local zone; the release's are UTC.
export TZ=UTC0
here=$(cd "$(dirname "$0")" && pwd)
. "$here/debian_root.sh"
# The checker's own readers; the commit's tree gives the lists and facts below.
. "$here/../tests/readers.sh"
dist=$1
commit=$2
chroot=$(command -v chroot)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "release: $*" >&2; exit 1; }
# differs WHAT EXPECTED ACTUAL: fails, showing how ACTUAL differs, unless the two are the same.
differs() {
	[ "$2" != "$3" ] || return 0
	echo "release: $1, not as expected:" >&2
	diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2 || true
	exit 1
}

# The release commit's tree, whose lists of programs and files and architectures' facts the
# files must follow, and the manual pages and changelog that its build makes.
tree=$tmp/tree
mkdir "$tree"
repo_git archive --format=tar "$commit" | tar -C "$tree" -xf - || fail "no commit $commit"
. "$tree/tests/installed.sh"
. "$tree/cmake/arch.sh"
version=$(changelog_field "$tree/debian/changelog" Version)
upstream=${version%-*}
source=utc-clock-$upstream
# Every entry of every file is dated from the changelog's newest entry.
epoch=$(changelog_field "$tree/debian/changelog" Timestamp)
stamp=$(date -ud "@$epoch" '+%F %T')
if ! cmake -S "$tree" -B "$tmp/build" -DBUILD_TESTING=OFF >"$tmp/build.log" 2>&1 ||
	! cmake --build "$tmp/build" --target docs >>"$tmp/build.log" 2>&1; then
	cat "$tmp/build.log" >&2
	fail "the manual pages of $commit do not build"
fi
# The changelog as dh_installchangelogs and dh_compress install it (gzip -9n gives the same bytes
# in every Debian release).
gzip -9nc "$tree/debian/changelog" >"$tmp/changelog.Debian.gz"

expected=$( (echo "$source.tar.gz"
	for arch in $(arch_names); do
		echo "$source-linux-$arch.tar.gz"
		echo "utc-clock_${version}_$arch.deb"
	done) | LC_ALL=C sort)
expect_files "$dist" "$dist" "$(printf '%s\n%s' SHA256SUMS "$expected" | LC_ALL=C sort)"
others=$(cd "$dist" && find . -mindepth 1 ! -type f)
[ -z "$others" ] || fail "$dist holds entries other than files: $others"
# shellcheck disable=SC2086 # one name a file
differs SHA256SUMS "$(cd "$dist" && sha256sum -- $expected)" "$(LC_ALL=C sort -k 2 "$dist/SHA256SUMS")"

# The source tarball: the commit's tree under one folder, as git archive gives it.
repo_git archive --format=tar --prefix="$source/" "$commit" | gzip -9n >"$tmp/source.tar.gz"
cmp -s "$tmp/source.tar.gz" "$dist/$source.tar.gz" ||
	fail "$source.tar.gz is not the tree of $commit: $(diff <(tar -tzf "$tmp/source.tar.gz") \
		<(tar -tzf "$dist/$source.tar.gz") | head -n 20 | tr '\n' ' ')"

# listing TAR: each entry of TAR as "TYPE+MODE UID/GID USER/GROUP DATE TIME NAME", by name.
listing() {
	paste -d ' ' <(LC_ALL=C tar --numeric-owner --full-time -tvf "$1" | awk '{ print $1, $2 }') \
		<(LC_ALL=C tar --full-time -tvf "$1" | awk '{ name = $0
			for (i = 0; i < 5; i++) sub(/^[^ ]+ +/, "", name)
			print $2, $4, $5, name }') | LC_ALL=C sort -k 6
}
# expected_listing FOLDERS PATHS NAMES: each path of PATHS and, with FOLDERS, its folders up to
# the top one, "./" (as dpkg-deb packs them), owned by root as NAMES shows it and dated from the
# release; the programs alone executable.
expected_listing() {
	local path folder
	while IFS= read -r path; do
		case $path in
		*bin/*) echo "-rwxr-xr-x 0/0 $3 $stamp $path" ;;
		*) echo "-rw-r--r-- 0/0 $3 $stamp $path" ;;
		esac
		folder=$path
		while [ "$1" = folders ] && [[ $folder == */* ]]; do
			folder=${folder%/*}
			echo "drwxr-xr-x 0/0 $3 $stamp $folder/"
		done
	done <<<"$2" | LC_ALL=C sort -u -k 6
}
# installed_size TAR: Installed-Size by dpkg-gencontrol's rule (deb-substvars(5)), from the data
# listing alone, whatever file system the package was made or is checked on: each regular file
# and symlink in KiB rounded up (a hard link's other names not again), 1 for every other entry;
# and 1 for DEBIAN/, which is in the package's tree when dpkg-gencontrol counts it.
installed_size() {
	LC_ALL=C tar --numeric-owner -tvf "$1" | awk '{ type = substr($1, 1, 1) }
		type == "-" { s += int(($3 + 1023) / 1024); next }
		type == "l" { target = $0; sub(/^.* -> /, "", target); s += int((length(target) + 1023) / 1024); next }
		type == "h" { next }
		{ s += 1 }
		END { print s + 1 }'
}
# The control fields, one a line, a field's other lines joined to its first.
fields() {
	awk '/^$/ { next } /^[^ ]/ { if (f != "") print f; f = $0; next } { f = f "\\n" $0 }
		END { if (f != "") print f }' |
		LC_ALL=C sort
}
readelf_of() { LC_ALL=C readelf -W "$@"; }
machine_of() { readelf_of -h "$1" | sed -n 's/^ *Machine: *//p'; }
# arm_abi_of ELF: "FLOAT_ABI/CPU_ARCH" of ELF: ARM's float ABI in its header's flags (soft-float
# or hard-float ABI) and the Tag_CPU_arch of its attributes, as readelf shows them; either empty
# where the file has none.
arm_abi_of() {
	local flags attributes
	flags=$(readelf_of -h "$1" | sed -n 's/^ *Flags: *//p')
	attributes=$(readelf_of -A "$1")
	printf '%s/%s\n' "$(grep -Eo '(soft|hard)-float ABI' <<<"$flags" || true)" \
		"$(sed -n 's/^ *Tag_CPU_arch: *//p' <<<"$attributes")"
}
# section_names ELF: the names of its sections, one a line.
section_names() { readelf_of -S "$1" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p'; }
# same_file WHAT EXPECTED ACTUAL: the two files have the same bytes.
same_file() { cmp -s "$2" "$3" || fail "$1 is not the release commit's"; }
# same_page WHAT NAME FILE: FILE is the compressed manual page of NAME, byte for byte the one that
# the commit's build makes (gzip -9n gives the same bytes in every Debian release), and its
# footer names this version.
same_page() {
	same_file "$1" "$tmp/build/man/$2.1.gz" "$3"
	expect_page "$1" "$2" "$(gzip -dc "$3")" "$upstream" "$tree/debian/changelog"
}

for arch in $(arch_names); do
	elf_machine=$(arch_fact "$arch" ELF_MACHINE)
	floor=$(arch_fact "$arch" GLIBC_FLOOR)
	arm_abi="$(arch_fact "$arch" ARM_FLOAT_ABI)/$(arch_fact "$arch" ARM_CPU_ARCH)"
	mkdir -p "$tmp/$arch"

	# The Debian package: its control archive holds the fields and sums alone, no maintainer
	# script; its fields are exactly those expected; its files are the release commit's, or built
	# from it.
	deb=$dist/utc-clock_${version}_$arch.deb
	name=$(basename "$deb")
	root=$tmp/$arch/deb
	differs "the members of $name" "$(printf '%s\n' debian-binary control.tar.xz data.tar.xz)" \
		"$(ar t "$deb")"
	dpkg-deb --ctrl-tarfile "$deb" >"$tmp/$arch/control.tar"
	differs "the control members of $name" "$(expected_listing folders "$(printf './%s\n' control md5sums)" root/root)" \
		"$(listing "$tmp/$arch/control.tar")"
	dpkg-deb --fsys-tarfile "$deb" >"$tmp/$arch/data.tar"
	differs "the listing of $name" "$(expected_listing folders "$(under . "$package_files")" root/root)" \
		"$(listing "$tmp/$arch/data.tar")"
	dpkg-deb -x "$deb" "$root"
	# In name order, byte by byte (LC_ALL=C), as the package's own lines must be: not sorted here.
	# shellcheck disable=SC2086 # one path a file
	differs "the md5sums of $name" "$(cd "$root" && md5sum -- $package_files)" \
		"$(tar -xOf "$tmp/$arch/control.tar" ./md5sums)"
	same_file "the changelog in $name" "$tmp/changelog.Debian.gz" \
		"$root/usr/share/doc/utc-clock/changelog.Debian.gz"
	same_file "the copyright file in $name" "$tree/debian/copyright" "$root/usr/share/doc/utc-clock/copyright"
	same_file "the lintian overrides in $name" "$tree/debian/utc-clock.lintian-overrides" \
		"$root/usr/share/lintian/overrides/utc-clock"
	for program in $program_names; do
		same_page "$program.1.gz in $name" "$program" "$root/usr/share/man/man1/$program.1.gz"
		path=$root/usr/bin/$program
		[ "$(machine_of "$path")" = "$elf_machine" ] || fail "$program in $name is not for $arch"
		[ "$(arm_abi_of "$path")" = "$arm_abi" ] ||
			fail "$program in $name has the float ABI and processor '$(arm_abi_of "$path")', not '$arm_abi'"
		[ "$(linking_of "$path")" = dynamic ] || fail "$program in $name is not dynamic"
	done
	installed_size=$(installed_size "$tmp/$arch/data.tar")
	pre_depends=$(arch_fact "$arch" PACKAGE_PREDEPENDS)
	shared=$(shared_control "$arch")
	differs "the control fields of $name" "$( {
		echo "$shared"
		echo "Version: $version"
		echo "Architecture: $arch"
		echo "Depends: libc6 (>= $floor)"
		[ -z "$pre_depends" ] || echo "Pre-Depends: $pre_depends"
		echo "Installed-Size: $installed_size"
	} | fields)" "$(tar -xOf "$tmp/$arch/control.tar" ./control | fields)"
	# Its architecture, owners, files, and the glibc that its programs need, as the tests see them.
	expect_package "$deb" "$arch" "$tmp/$arch/package"
	[ "$package_needs" = "$floor" ] || fail "the programs in $name need glibc $package_needs, not $floor"

	# The tarball of static programs: files alone, so that unpacking it under a prefix leaves
	# the mode and owner of the prefix's folders as they are and dates none of them from the
	# archive; owned by root by id and by no name, which root's tar -x would prefer.
	tarball=$dist/$source-linux-$arch.tar.gz
	name=$(basename "$tarball")
	gzip -dc "$tarball" >"$tmp/$arch/static.tar"
	differs "the listing of $name" "$(expected_listing files "$installed_files" 0/0)" \
		"$(listing "$tmp/$arch/static.tar")"
	mkdir -p "$tmp/$arch/tar"
	tar -C "$tmp/$arch/tar" -xf "$tmp/$arch/static.tar"
	same_file "the licence in $name" "$tree/LICENSE" "$tmp/$arch/tar/share/doc/utc-clock/LICENSE"
	for program in $program_names; do
		same_page "$program.1.gz in $name" "$program" "$tmp/$arch/tar/share/man/man1/$program.1.gz"
		path=$tmp/$arch/tar/bin/$program
		what="static $program for $arch"
		[ "$(machine_of "$path")" = "$elf_machine" ] || fail "$what is for $(machine_of "$path")"
		[ "$(arm_abi_of "$path")" = "$arm_abi" ] ||
			fail "$what has the float ABI and processor '$(arm_abi_of "$path")', not '$arm_abi'"
		[ "$(linking_of "$path")" = static ] || fail "$what has a program interpreter"
		! grep -q '(NEEDED)' <<<"$(readelf_of -d "$path")" || fail "$what needs a shared library"
		# musl's start files bring debug sections, which the link drops; the symbol table stays.
		sections=$(section_names "$path")
		! grep -q '^\.debug' <<<"$sections" ||
			fail "$what has debug sections: $(grep '^\.debug' <<<"$sections" | tr '\n' ' ')"
		grep -qx '\.symtab' <<<"$sections" || fail "$what has no symbol table"
	done
done

# expect_line WHAT PROGRAM OUT: OUT is the line of PROGRAM, of a time read now, past the release's:
# its seconds, in whatever unit the line counts, no fewer than the release's.
expect_line() {
	local line seconds
	line=$(program_line "$2")
	if ! [[ $3 =~ $line ]] || ! seconds=$(line_seconds "$2" "$3") || ((seconds < epoch)); then
		fail "$1 prints '$3'"
	fi
}
# Slower checks, once every file is as expected: the package's programs run where this machine
# runs them, with its C library; the static programs run where nothing else is; then lintian.
native=$(dpkg --print-architecture)
debs=()
for arch in $(arch_names); do
	deb=$dist/utc-clock_${version}_$arch.deb
	debs+=("$deb")
	if [ "$arch" = "$native" ]; then
		for program in $program_names; do
			status=0
			out=$(env -i "$tmp/$arch/deb/usr/bin/$program" 2>&1) || status=$?
			[ "$status" = 0 ] || fail "$program in $(basename "$deb") fails here (status $status): $out"
			expect_line "here, $program in $(basename "$deb")" "$program" "$out"
		done
	fi

	# In a root that holds nothing but the programs (and qemu-user, itself static, where this
	# machine cannot run them itself): no C library, no shell.
	bare=$tmp/$arch/bare
	mkdir -p "$bare"
	for program in $program_names; do cp "$tmp/$arch/tar/bin/$program" "$bare/"; done
	runner=()
	status=0
	first=${program_names%%$'\n'*}
	env -i "$chroot" "$bare" "/$first" >/dev/null 2>&1 || status=$?
	# 126: not a format that this machine runs; 127: one whose binfmt_misc emulator is outside.
	if [ "$status" = 126 ] || [ "$status" = 127 ]; then
		# Only a static qemu-user runs in a root without a C library (Debian 13 names it without
		# the suffix).
		qemu=
		for candidate in "$(arch_fact "$arch" QEMU)-static" "$(arch_fact "$arch" QEMU)"; do
			candidate=$(command -v "$candidate") || continue
			if [ "$(linking_of "$candidate")" = static ]; then
				qemu=$candidate
				break
			fi
		done
		[ -n "$qemu" ] || fail "no static $(arch_fact "$arch" QEMU) to run the $arch programs with (Debian package qemu-user-static)"
		cp "$qemu" "$bare/qemu"
		runner=(/qemu)
	fi
	contents=$(cd "$bare" && find . | LC_ALL=C sort | tr '\n' ' ')
	for program in $program_names; do
		out=$(env -i "$chroot" "$bare" "${runner[@]}" "/$program") ||
			fail "static $program for $arch fails in a bare root ($contents)"
		expect_line "in a bare root ($contents), static $program for $arch" "$program" "$out"
	done
done
# Every package in one run, whose start is most of its time.
lintian --pedantic --fail-on error,warning "${debs[@]}" || fail "lintian finds fault with the packages"
echo "release: ok ($(cd "$dist" && echo *))"
