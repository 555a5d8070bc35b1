#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files, into dist/: the source tarball of the committed HEAD, and built from it in
# fresh Debian roots (packaging/release_in_root.sh), each architecture's Debian package and a
# tarball of its static programs; then SHA256SUMS, and the checks of packaging/check_release.sh.
# Each package is built in the Debian release with the oldest C library that its architecture's
# first glibc allows (cmake/arch/), so that it needs no newer one; the static programs in Debian
# 13, against its musl (cmake/musl.cmake).
# Usage (as root, with .ci/deps chroot release-check installed): bash packaging/release.sh
set -euo pipefail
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
# The symbols file of Debian's libc6 for each foreign architecture, from the static programs'
# Debian release or else from this machine's, whichever suite of the mirror serves the package
# first, through apt settings of this run's own: the machine's apt and dpkg stay as they are.
fetch_symbols() { # folder
	local out=$1 state=$tmp/apt arch suite missing=() left suites deb wanted mirror
	mkdir -p "$out" "$state/lists/partial" "$state/archives/partial" "$state/cache" "$state/parts"
	for arch in $(arch_names); do
		[ "$arch" = "$(dpkg --print-architecture)" ] || missing+=("$arch")
	done
	mirror=$(debian_mirror | head -n 1) || true
	[ -n "$mirror" ] || { echo "release: no Debian mirror in the apt sources" >&2; return 1; }
	{
		echo "$mirror $static_suite"
		debian_sources
	} | awk '{ print "deb", $1, $2, "main" }' >"$state/sources.list"
	suites=$(awk '{ print $3 }' "$state/sources.list")
	local apt=(apt-get -q=2 -o Dir::Etc::SourceList="$state/sources.list"
		-o Dir::Etc::SourceParts="$state/parts" -o Dir::State::Lists="$state/lists"
		-o Dir::Cache="$state/cache" -o Dir::Cache::Archives="$state/archives"
		-o Debug::NoLocking=true -o APT::Sandbox::User=root
		-o APT::Architectures="$(IFS=,; echo "${missing[*]}")")
	"${apt[@]}" update
	for suite in $suites; do
		((${#missing[@]})) || break
		# A mirror may list a package that it cannot serve; the next suite may.
		wanted=()
		for arch in "${missing[@]}"; do wanted+=("libc6:$arch/$suite"); done
		(cd "$state" && "${apt[@]}" download "${wanted[@]}" 2>/dev/null) || true
		left=()
		for arch in "${missing[@]}"; do
			deb=$(find "$state" -maxdepth 1 -name "libc6_*_$arch.deb")
			if [ -n "$deb" ]; then
				dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./symbols >"$out/libc6-$arch.symbols"
				rm "$deb"
			else
				left+=("$arch")
			fi
		done
		missing=("${left[@]}")
	done
	if ((${#missing[@]})); then
		echo "release: the mirror serves no libc6 for ${missing[*]}" >&2
		return 1
	fi
}

# The root's environment is a clean one. The caller's time zone and locale, when set, go into it
# as its umask does, and the tree builds there under the checkout's own folder name: a release
# made under other conditions, from another checkout, builds under them too.
passed_env=
for name in TZ LC_ALL; do
	[ -z "${!name+set}" ] || passed_env+="export $name=$(printf %q "${!name}"); "
done
build_path=$(printf %q "/root/$(basename "$PWD")")
in_root() { # suite, .ci/deps tasks, arguments of release_in_root.sh after OUT
	# shellcheck disable=SC2016 # expanded in the root
	debian_root "$1" "$passed_env"'
		mkdir -p '"$build_path"'
		tar -C '"$build_path"' -xzf /root/import/'"$source"'.tar.gz
		cd '"$build_path/$source"'
		bash .ci/deps '"$2"' && bash packaging/release_in_root.sh /root/export '"$3" \
		"$tmp/import" "$tmp/$1"
}
fetch_symbols "$tmp/import/symbols"
suites=$( (echo "$static_suite"; for arch in $(arch_names); do arch_fact "$arch" RELEASE_SUITE; done) |
	LC_ALL=C sort -u)
# The roots share nothing, so they run side by side: most of their time is apt's.
for suite in $suites; do
	tasks=release
	[ "$suite" != "$static_suite" ] || tasks="release release-static"
	in_root "$suite" "$tasks" "/root/import/symbols $([ "$suite" != "$static_suite" ] || echo static)" \
		>"$tmp/$suite.log" 2>&1 &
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
	cp -a "$tmp/$suite/." dist.new/
done
(cd dist.new && sha256sum -- *.tar.gz *.deb >SHA256SUMS)
bash packaging/check_release.sh dist.new "$commit"
rm -rf dist
mv dist.new dist
echo "release: dist/ holds $(cd dist && echo *)"
