#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package of a source tree, for ARCH, made once into OUT for the tests that read it,
# as a Debian maintainer builds it: dpkg-buildpackage in a copy of the tree, binary alone,
# without the suite (nocheck), cross for an architecture other than this machine's. OUT is
# emptied first, so that no package of an earlier run is read; it receives the package alone.
# The build's environment is a clean one, but for the caller's umask and, when set, TZ, LC_ALL
# and LANG: inside a package build (dh_auto_test), debhelper's settings must not reach this one.
# Usage: package_build.sh SOURCE_DIR OUT ARCH
set -euo pipefail
source_dir=$1
arch=$3
rm -rf "$2"
mkdir -p "$2/build/src"
out=$(cd "$2" && pwd)
log=$out/build/dpkg-buildpackage.log
# Every file but build folders and git's; the package build cleans the rest.
tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./dist.new --exclude=./.git \
	--exclude='./obj-*' -cf - . | tar -C "$out/build/src" -xf -
options=(-us -uc -b -Pnocheck)
[ "$arch" = "$(dpkg --print-architecture)" ] || options+=(-a "$arch")
kept=()
for name in TZ LC_ALL LANG; do
	[ -z "${!name+set}" ] || kept+=("$name=${!name}")
done
if ! (cd "$out/build/src" && env -i PATH="$PATH" HOME="${HOME:-/nonexistent}" "${kept[@]}" \
	DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage "${options[@]}") >"$log" 2>&1; then
	cat "$log" >&2
	exit 1
fi
debs=("$out"/build/utc-clock_*.deb)
if [ "${#debs[@]}" != 1 ] || [ ! -f "${debs[0]}" ]; then
	echo "expected one package, got: ${debs[*]}" >&2
	exit 1
fi
mv "${debs[0]}" "$out/"
rm -rf "$out/build"
echo "package: made $(basename "${debs[0]}")"
