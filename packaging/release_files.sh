#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release files into dist/ on this machine, for amd64 and arm64: each architecture's
# Debian package, a tarball to unpack under any prefix, and SHA256SUMS. packaging/release.sh
# runs it in a fresh Debian 11 root, so that the programs need no newer glibc than the target's
# first; on a newer system they would need that system's.
# Needs: .ci/deps release.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(dpkg-parsechangelog -l packaging/changelog -SVersion)
# Every file is dated from the changelog's newest entry, so that two runs give the same bytes.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
export SOURCE_DATE_EPOCH

rm -rf dist build/dist
mkdir -p dist
for arch in amd64 arm64; do
	build=build/dist/$arch
	configure=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF)
	if [ "$arch" != "$(dpkg --print-architecture)" ]; then
		configure+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$arch.cmake")
	fi
	cmake -S . -B "$build" "${configure[@]}"
	cmake --build "$build"
	(cd "$build" && cpack -G DEB -B "$PWD/cpack")
	cp "$build/cpack/utc-clock_${version}_$arch.deb" dist/

	stage=$build/stage
	DESTDIR=$stage cmake --install "$build" --prefix / --strip
	tar -C "$stage" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
		--mode=u+w,go-w,a+rX -cf - bin share | gzip -9n >"dist/utc-clock-${version%-*}-linux-$arch.tar.gz"
done
(cd dist && sha256sum -- *.deb *.tar.gz >SHA256SUMS)
ls -l dist
