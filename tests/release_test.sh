#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files in DIST: every file named and summed, each package and tarball holding what
# it should for its architecture, and programs that import no glibc symbol version newer than the
# architecture's first glibc, so that they run on every glibc since.
# Usage: release_test.sh DIST CHANGELOG (the changelog of the commit that the files were built from)
set -euo pipefail
. "$(dirname "$0")/installed.sh"
dist=$1
version=$(dpkg-parsechangelog -l "$2" -SVersion)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "release: $*" >&2; exit 1; }

declare -A floor=([amd64]=2.16 [arm64]=2.17) machine=([amd64]=X86-64 [arm64]=AArch64)
expected=$(for arch in amd64 arm64; do
	echo "utc-clock-${version%-*}-linux-$arch.tar.gz"
	echo "utc-clock_${version}_$arch.deb"
done | LC_ALL=C sort)
expect_files "$dist" "$dist" "$(printf '%s\n%s' SHA256SUMS "$expected" | LC_ALL=C sort)"
[ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort)" = "$expected" ] ||
	fail "SHA256SUMS does not name every file"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "a checksum does not match"

for arch in amd64 arm64; do
	deb=$dist/utc-clock_${version}_$arch.deb
	[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
	# Computed by dpkg-shlibdeps from the programs, whose needs are checked below.
	[ "$(dpkg-deb -f "$deb" Depends)" = "libc6 (>= ${floor[$arch]})" ] ||
		fail "$deb depends on $(dpkg-deb -f "$deb" Depends), not libc6 (>= ${floor[$arch]})"
	mkdir -p "$tmp/$arch"
	dpkg-deb -x "$deb" "$tmp/$arch/deb"

	tarball=$dist/utc-clock-${version%-*}-linux-$arch.tar.gz
	owners=$(tar --numeric-owner -tvzf "$tarball" | awk '{ print $2 }' | sort -u)
	[ "$owners" = 0/0 ] || fail "$tarball holds files not owned by root: $owners"
	mkdir -p "$tmp/$arch/tar"
	tar -C "$tmp/$arch/tar" -xzf "$tarball"
	expect_files "$(basename "$tarball")" "$tmp/$arch/tar" 'bin/utc_parts
bin/utc_seconds
share/doc/utc-clock/LICENSE
share/man/man1/utc_parts.1.gz
share/man/man1/utc_seconds.1.gz'

	for program in utc_seconds utc_parts; do
		cmp "$tmp/$arch/tar/bin/$program" "$tmp/$arch/deb/usr/bin/$program"
		header=$(readelf -h "$tmp/$arch/tar/bin/$program")
		grep -q "Machine:.*${machine[$arch]}" <<<"$header" || fail "$program in $tarball is not for $arch"
		needs=$(glibc_floor "$tmp/$arch/tar/bin/$program")
		[ "$needs" = "${floor[$arch]}" ] ||
			fail "$program for $arch needs glibc $needs, not the architecture's first, ${floor[$arch]}"
	done
done
echo "release: ok ($(cd "$dist" && echo *))"
