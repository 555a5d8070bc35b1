#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by packaging/release.sh inside a fresh Debian root, from the unpacked source tarball with
# its copy beside it as the package's orig tarball: builds into OUT the Debian package of each
# architecture whose release suite this root is (cmake/arch/), as Debian builds one: this
# machine's own with its source package, the others cross, with the target's multiarch C library
# and crossbuild-essential; each with `apt-get build-dep` and dpkg-buildpackage, without the
# suite (nocheck), which CI runs. With `static`, the static programs of every architecture too,
# linked against musl, as tarballs of files to unpack under a prefix.
# Needs: apt's sources of this Debian release (and .ci/deps release-static).
# Usage: release_in_root.sh OUT [static]
set -euo pipefail
out=$1
static=${2:-}
cd "$(dirname "$0")/.."
. cmake/arch.sh
# shellcheck source=/dev/null # the system's own file, read for its codename alone
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
native=$(dpkg --print-architecture)
export DEBIAN_FRONTEND=noninteractive
# nocheck as a build option too, which debhelper reads.
export DEB_BUILD_OPTIONS=nocheck
apt=(apt-get -y -q=2 --no-install-recommends)
mkdir -p "$out"

apt-get update -q=2
for arch in $(arch_names); do
	[ "$(arch_fact "$arch" RELEASE_SUITE)" = "$suite" ] || continue
	if [ "$arch" = "$native" ]; then
		"${apt[@]}" build-dep -Pnocheck ./
		dpkg-buildpackage -us -uc -Pnocheck
	else
		# Debian 11's apt installs no cross compiler for build-dep -a, and dh_shlibdeps needs the
		# target's own C library.
		dpkg --add-architecture "$arch"
		apt-get update -q=2
		"${apt[@]}" install "crossbuild-essential-$arch" "libc6-dev:$arch"
		"${apt[@]}" build-dep -a "$arch" -Pnocheck ./
		dpkg-buildpackage -a "$arch" -us -uc -b -Pnocheck
	fi
	# The package alone: its source package, build record and debug symbols stay here.
	cp ../utc-clock_*_"$arch".deb "$out/"
done

[ "$static" = static ] || exit 0
. tests/readers.sh
version=$(changelog_field debian/changelog Version)
# Every file is dated from the changelog's newest entry, so that two runs give the same bytes.
SOURCE_DATE_EPOCH=$(changelog_field debian/changelog Timestamp)
export SOURCE_DATE_EPOCH
for arch in $(arch_names); do
	build=build/release-files/static-$arch
	cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DUTC_ARCH="$arch" \
		-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/musl.cmake"
	cmake --build "$build"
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
