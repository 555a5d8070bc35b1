#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files in DIST, for every architecture of cmake/arch/: every file named and summed;
# each package for its architecture, depending on its first glibc, which is all that its
# programs need; each tarball of static programs holding files alone, owned by root, whose
# programs need no C library and run in a root that holds nothing else; and the source tarball
# that they were built from. The programs' hardening is the linkage tests' (CI runs the suite
# against every release program).
# Run by packaging/release.sh as root, with .ci/deps release-check installed.
# Usage: check_release.sh DIST HEAD_FILES, where HEAD_FILES holds the changelog, LICENSE and
# copyright of the commit that the files were built from
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/installed.sh"
. "$here/../cmake/arch.sh"
dist=$1
head_files=$2
version=$(dpkg-parsechangelog -l "$head_files/changelog" -SVersion)
upstream=${version%-*}
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$head_files/changelog" -STimestamp)
chroot=$(command -v chroot)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "release: $*" >&2; exit 1; }
program_files=$(grep '^bin/' <<<"$installed_files")

expected=$( (echo "utc-clock-$upstream.tar.gz"
	for arch in $(arch_names); do
		echo "utc-clock-$upstream-linux-$arch.tar.gz"
		echo "utc-clock_${version}_$arch.deb"
	done) | LC_ALL=C sort)
expect_files "$dist" "$dist" "$(printf '%s\n%s' SHA256SUMS "$expected" | LC_ALL=C sort)"
[ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort)" = "$expected" ] ||
	fail "SHA256SUMS does not name every file"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "a checksum does not match"

# The source tarball: the tree under one folder, with what a build needs.
listing=$(tar -tzf "$dist/utc-clock-$upstream.tar.gz")
outside=$(grep -v "^utc-clock-$upstream/" <<<"$listing" || true)
[ -z "$outside" ] || fail "the source tarball holds files outside utc-clock-$upstream/: $outside"
for file in CMakeLists.txt LICENSE src/time_ns.cpp src/show_time_as_float.cpp packaging/changelog; do
	grep -qx "utc-clock-$upstream/$file" <<<"$listing" || fail "the source tarball has no $file"
done

readelf_of() { LC_ALL=C readelf -W "$@"; }
machine_of() { readelf_of -h "$1" | sed -n 's/^ *Machine: *//p'; }
for arch in $(arch_names); do
	elf_machine=$(arch_fact "$arch" ELF_MACHINE)
	floor=$(arch_fact "$arch" GLIBC_FLOOR)
	mkdir -p "$tmp/$arch"

	# The Debian package, whose programs need no newer glibc than the architecture's first.
	deb=$dist/utc-clock_${version}_$arch.deb
	expect_package "$deb" "$arch" "$tmp/$arch/deb"
	lintian --pedantic --fail-on error,warning "$deb" || fail "lintian finds fault with $deb"
	[ "$package_needs" = "$floor" ] || fail "the programs in $deb need glibc $package_needs, not $floor"
	for program in $program_files; do
		path=$tmp/$arch/deb/usr/$program
		[ "$(machine_of "$path")" = "$elf_machine" ] || fail "$program in $deb is not for $arch"
		grep -q ' INTERP ' <<<"$(readelf_of -l "$path")" || fail "$program in $deb is not dynamic"
	done
	for page in utc_parts utc_seconds; do
		expect_page "$deb: $page.1.gz" "$page" \
			"$(gzip -dc "$tmp/$arch/deb/usr/share/man/man1/$page.1.gz")" "$upstream" \
			"$head_files/changelog"
	done
	cmp -s "$tmp/$arch/deb/usr/share/doc/utc-clock/copyright" "$head_files/copyright" ||
		fail "the copyright file in $deb is not packaging/copyright"

	# The tarball of static programs: files alone, so that unpacking it changes no folder of
	# the prefix it goes under.
	tarball=$dist/utc-clock-$upstream-linux-$arch.tar.gz
	entries=$(tar --numeric-owner -tvzf "$tarball")
	owners=$(awk '{ print $2 }' <<<"$entries" | LC_ALL=C sort -u)
	[ "$owners" = 0/0 ] || fail "$tarball holds files not owned by root: $owners"
	types=$(cut -c1 <<<"$entries" | LC_ALL=C sort -u)
	[ "$types" = - ] || fail "$tarball holds entries other than files: $types"
	mkdir -p "$tmp/$arch/tar"
	tar -C "$tmp/$arch/tar" -xzf "$tarball"
	expect_files "$(basename "$tarball")" "$tmp/$arch/tar" "$installed_files"
	for page in utc_parts utc_seconds; do
		expect_page "$arch: $page.1.gz" "$page" \
			"$(gzip -dc "$tmp/$arch/tar/share/man/man1/$page.1.gz")" "$upstream" \
			"$head_files/changelog"
	done
	for program in $program_files; do
		path=$tmp/$arch/tar/$program
		what="static $program for $arch"
		[ "$(machine_of "$path")" = "$elf_machine" ] || fail "$what is for $(machine_of "$path")"
		# Its hardening, marks and calls are the linkage tests', which CI runs on every release
		# program; here, that it needs nothing at all.
		! grep -q ' INTERP ' <<<"$(readelf_of -l "$path")" || fail "$what has a program interpreter"
		! grep -q '(NEEDED)' <<<"$(readelf_of -d "$path")" || fail "$what needs a shared library"
	done
	cmp -s "$tmp/$arch/tar/share/doc/utc-clock/LICENSE" "$head_files/LICENSE" ||
		fail "the licence in $tarball is not LICENSE"

	# Unpacked under a prefix whose folders are there already, as /usr/local's are, it leaves
	# their mode and owner as they were, and sets no time of the archive's on them.
	prefix=$tmp/$arch/prefix
	folders=("$prefix/bin" "$prefix/share" "$prefix/share/man")
	mkdir -p "${folders[@]}"
	chown 0:50 "${folders[@]}"
	chmod 2775 "${folders[@]}"
	before=$(stat -c '%a %u:%g %n' "${folders[@]}")
	tar -C "$prefix" -xzf "$tarball"
	[ "$(stat -c '%a %u:%g %n' "${folders[@]}")" = "$before" ] ||
		fail "unpacking $tarball changes its prefix's folders: $(stat -c '%a %u:%g %n' "${folders[@]}")"
	for folder in "${folders[@]}"; do
		[ "$(stat -c %Y "$folder")" != "$SOURCE_DATE_EPOCH" ] ||
			fail "unpacking $tarball dates $folder from the archive"
	done

	# In a root that holds nothing but the programs (and qemu-user, itself static, where this
	# machine cannot run them itself): no C library, no shell.
	bare=$tmp/$arch/bare
	mkdir -p "$bare"
	cp "$tmp/$arch/tar/bin/utc_seconds" "$tmp/$arch/tar/bin/utc_parts" "$bare/"
	runner=()
	status=0
	env -i "$chroot" "$bare" /utc_seconds >/dev/null 2>&1 || status=$?
	# 126: not a format that this machine runs; 127: one whose binfmt_misc emulator is outside.
	if [ "$status" = 126 ] || [ "$status" = 127 ]; then
		qemu=$(command -v "$(arch_fact "$arch" QEMU)-static" || command -v "$(arch_fact "$arch" QEMU)") ||
			fail "no $(arch_fact "$arch" QEMU) to run the $arch programs with (Debian package qemu-user-static)"
		cp "$qemu" "$bare/qemu"
		runner=(/qemu)
	fi
	contents=$(cd "$bare" && find . | LC_ALL=C sort | tr '\n' ' ')
	seconds=$(env -i "$chroot" "$bare" "${runner[@]}" /utc_seconds) || fail "static utc_seconds for $arch fails in a bare root"
	parts=$(env -i "$chroot" "$bare" "${runner[@]}" /utc_parts) || fail "static utc_parts for $arch fails in a bare root"
	[[ $seconds =~ ^[1-9][0-9]*\.[0-9]{6}$ && $parts =~ ^[1-9][0-9]*\.[0-9]{9}$ ]] ||
		fail "in a bare root ($contents), the $arch programs print '$seconds' and '$parts'"
done
echo "release: ok ($(cd "$dist" && echo *))"
