#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files, into dist/: the source tarball of the committed HEAD, and built from it in
# fresh Debian roots (packaging/release_in_root.sh), each architecture's Debian package and a
# tarball of its static programs; then SHA256SUMS, and the checks of packaging/check_release.sh.
# Each package is built in the Debian release with the oldest C library that its architecture's
# first glibc allows (cmake/arch/), so that it needs no newer one; the static programs in Debian
# 13, whose static C library makes static PIEs on most architectures.
# Usage (as root, with .ci/deps chroot installed): bash packaging/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. packaging/debian_root.sh
. cmake/arch.sh
static_suite=trixie
if [ -n "$(repo_git status --porcelain --untracked-files=no)" ]; then
	echo "release: uncommitted changes are not in the release; it is built from HEAD" >&2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
repo_git show HEAD:packaging/changelog >"$tmp/changelog"
version=$(dpkg-parsechangelog -l "$tmp/changelog" -SVersion)
source=utc-clock-${version%-*}

rm -rf dist.new
mkdir -p dist.new "$tmp/import"
repo_git archive --format=tar --prefix="$source/" HEAD | gzip -9n >"dist.new/$source.tar.gz"
cp "dist.new/$source.tar.gz" "$tmp/import/"
in_root() { # suite, .ci/deps tasks, arguments of release_in_root.sh after OUT
	# shellcheck disable=SC2016 # expanded in the root
	debian_root "$1" '
		tar -C /root -xzf /root/import/'"$source"'.tar.gz
		cd /root/'"$source"'
		bash .ci/deps '"$2"' && bash packaging/release_in_root.sh /root/export '"$3" \
		"$tmp/import" "$tmp/$1"
}
# The static programs' release first: it fetches the symbols files of Debian's libc6 for every
# architecture, which the others read.
in_root "$static_suite" "release release-static" "'' static"
mv "$tmp/$static_suite/symbols" "$tmp/import/"
suites=$(for arch in $(arch_names); do arch_fact "$arch" RELEASE_SUITE; done | LC_ALL=C sort -u)
for suite in $suites; do
	[ "$suite" = "$static_suite" ] || in_root "$suite" release /root/import/symbols
done
for suite in $static_suite $suites; do
	[ ! -d "$tmp/$suite" ] || cp -a "$tmp/$suite/." dist.new/
done
(cd dist.new && sha256sum -- *.tar.gz *.deb >SHA256SUMS)
bash packaging/check_release.sh dist.new "$tmp/changelog"
rm -rf dist
mv dist.new dist
echo "release: dist/ holds $(cd dist && echo *)"
