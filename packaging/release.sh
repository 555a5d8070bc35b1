#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files, into dist/: the source tarball of the committed HEAD, and built from it in
# fresh Debian roots (packaging/release_in_root.sh), each architecture's Debian package and a
# tarball of its static programs; then SHA256SUMS, and the checks of packaging/check_release.sh.
# Each package is built by dpkg-buildpackage in the oldest Debian release on the mirror that
# carries its architecture's multiarch packages and a glibc that gives the programs what they
# need (cmake/arch/), so that it needs no newer one; the static programs in Debian 13, against
# its musl (cmake/musl.cmake).
# With --again, each root builds its files a second time under other conditions
# (release_in_root.sh), and they must be the same bytes.
# Usage (as root, with .ci/deps chroot release-check installed): bash packaging/release.sh [--again]
set -euo pipefail
again=
case ${1:-} in
--again) again=--again ;;
'') ;;
*) echo "usage: packaging/release.sh [--again]" >&2 && exit 2 ;;
esac
cd "$(dirname "$0")/.."
. packaging/debian_root.sh
. cmake/arch.sh
. tests/readers.sh
static_suite=trixie
if [ -n "$(repo_git status --porcelain --untracked-files=no)" ]; then
	echo "release: uncommitted changes are not in the release; it is built from HEAD" >&2
fi
tmp=$(mktemp -d)
# The roots build in the background: a stopped release waits for them, which remove themselves,
# before it removes what they read.
trap 'wait; rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
commit=$(repo_git rev-parse --verify HEAD)
version=$(repo_git show "$commit:debian/changelog" | changelog_field - Version)
source=utc-clock-${version%-*}

rm -rf dist.new
mkdir -p dist.new "$tmp/import"
repo_git archive --format=tar --prefix="$source/" "$commit" | gzip -9n >"dist.new/$source.tar.gz"
cp "dist.new/$source.tar.gz" "$tmp/import/"
# The root's environment is a clean one. The caller's time zone and locale, when set, go into it
# as its umask does, and the tree builds there under the checkout's own folder name: a release
# made under other conditions, from another checkout, builds under them too.
passed_env=
for name in TZ LC_ALL; do
	[ -z "${!name+set}" ] || passed_env+="export $name=$(printf %q "${!name}"); "
done
build_path=$(printf %q "/root/$(basename "$PWD")")
orig=$(printf %q "utc-clock_${version%-*}.orig.tar.gz")
in_root() { # suite, argument of release_in_root.sh after OUT
	local deps=:
	[ "$2" != static ] || deps="bash .ci/deps release-static"
	# shellcheck disable=SC2016 # expanded in the root
	debian_root "$1" "$passed_env"'
		mkdir -p '"$build_path"'
		cp /root/import/'"$source"'.tar.gz '"$build_path/$orig"'
		tar -C '"$build_path"' -xzf '"$build_path/$orig"'
		cd '"$build_path/$source"'
		'"$deps"' && bash packaging/release_in_root.sh '"$again"' /root/export '"$2" \
		"$tmp/import" "$tmp/$1"
}
suites=$( (echo "$static_suite"; for arch in $(arch_names); do arch_fact "$arch" RELEASE_SUITE; done) |
	LC_ALL=C sort -u)
# The roots share nothing, so they run side by side: most of their time is apt's.
for suite in $suites; do
	in_root "$suite" "$([ "$suite" != "$static_suite" ] || echo static)" >"$tmp/$suite.log" 2>&1 &
	echo "$!" >"$tmp/$suite.pid"
done
failed=
for suite in $suites; do
	wait "$(cat "$tmp/$suite.pid")" || failed+=" $suite"
	echo "=== release: the $suite root"
	cat "$tmp/$suite.log"
done
[ -z "$failed" ] || { echo "release: the build failed in the root of$failed" >&2; exit 1; }
for suite in $suites; do
	[ -z "$again" ] || grep -q '^release_in_root: the same bytes again ' "$tmp/$suite.log" ||
		{ echo "release: the root of $suite did not build its files again" >&2; exit 1; }
done
for suite in $suites; do
	cp -a "$tmp/$suite/." dist.new/
done
(cd dist.new && sha256sum -- *.tar.gz *.deb >SHA256SUMS)
bash packaging/check_release.sh dist.new "$commit"
rm -rf dist
mv dist.new dist
echo "release: dist/ holds $(cd dist && echo *)"
[ -z "$again" ] || echo "release: the same bytes again, in every root"
