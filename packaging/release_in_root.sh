#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by packaging/release.sh inside a fresh Debian root, from the unpacked source tarball:
# builds into OUT the Debian package of each architecture whose release suite this root is
# (cmake/arch/), and with `static` the static programs of every architecture, linked against
# musl, as tarballs of files to unpack under a prefix.
# Each foreign package is linked against the C library of this release's cross compiler, and
# dpkg-shlibdeps reads the symbols file of Debian's libc6 for that architecture, from
# SYMBOLS/libc6-ARCH.symbols: a Debian release can then build for an architecture whose
# multiarch packages its mirror does not carry.
# Needs: .ci/deps release (and release-static).
# Usage: release_in_root.sh OUT SYMBOLS [static]
set -euo pipefail
out=$1
symbols=$2
static=${3:-}
cd "$(dirname "$0")/.."
. cmake/arch.sh
. tests/readers.sh
# shellcheck source=/dev/null # the system's own file, read for its codename alone
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
native=$(dpkg --print-architecture)
version=$(changelog_field debian/changelog Version)
# Every file is dated from the changelog's newest entry, so that two runs give the same bytes.
SOURCE_DATE_EPOCH=$(changelog_field debian/changelog Timestamp)
export SOURCE_DATE_EPOCH
mkdir -p "$out"
# Under the name of the package that holds the cross compiler's C library.
mkdir -p /etc/dpkg/symbols
for arch in $(arch_names); do
	if [ "$(arch_fact "$arch" RELEASE_SUITE)" != "$suite" ] || [ "$arch" = "$native" ]; then
		continue
	fi
	package=$(dpkg-query -S "/usr/$(arch_fact "$arch" TRIPLET)/lib/libc.so.6")
	cp "$symbols/libc6-$arch.symbols" "/etc/dpkg/symbols/${package%%:*}.symbols"
done

configure() { # arch, build folder, option...: a release build of the programs alone
	local arch=$1 build=$2
	shift 2
	cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DUTC_ARCH="$arch" "$@"
	cmake --build "$build"
}

for arch in $(arch_names); do
	[ "$(arch_fact "$arch" RELEASE_SUITE)" = "$suite" ] || continue
	build=build/release-files/$arch
	if [ "$arch" = "$native" ]; then
		configure "$arch" "$build"
	else
		configure "$arch" "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/debian-cross.cmake"
	fi
	bash packaging/build_deb.sh "$build" "$out"
done

[ "$static" = static ] || exit 0
for arch in $(arch_names); do
	build=build/release-files/static-$arch
	configure "$arch" "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/musl.cmake"
	stage=$build/stage
	# Linked without debug sections but with the symbol table, which shows what each call in main
	# goes to.
	DESTDIR=$stage cmake --install "$build" --prefix /
	# Files alone, no folders: unpacking then leaves the mode and owner of the prefix's own
	# folders as they are.
	(cd "$stage" && find bin share -type f | LC_ALL=C sort) >"$build/files"
	tar -C "$stage" --no-recursion --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
		--numeric-owner --mode=u+w,go-w,a+rX -cf - -T "$build/files" |
		gzip -9n >"$out/utc-clock-${version%-*}-linux-$arch.tar.gz"
done
