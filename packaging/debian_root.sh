# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Runs commands in a fresh minimal Debian root, made with mmdebstrap from the mirror that this
# machine's apt sources name. Sourced by packaging/release.sh and .ci/run; needs root and the
# Debian package mmdebstrap.
#
#   debian_root SUITE SCRIPT [IMPORT_DIR [EXPORT_DIR [ARCH]]]
#
# The root holds a clone of this repository's committed HEAD at /root/utc_clock, and IMPORT_DIR
# (if given) at /root/import. SCRIPT runs there with bash -u, as root, with a clean environment
# and CI passed through; its last command's status is the root's. EXPORT_DIR (if given)
# receives what SCRIPT left in /root/export afterwards. ARCH (if given) is the root's Debian
# architecture, one that this machine runs natively, such as i386 on amd64.
# The root's mounts live in a mount namespace of their own, so they end with it and nothing of
# the machine's is ever unmounted; the root itself is removed whatever happens.

# git on this checkout, also when root runs it on a checkout that another user owns: only this
# folder is trusted, as git's safe.directory allows. That is set in a global configuration of
# the call's own, which includes the caller's: before 2.38, git reads it from nowhere else.
utc_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
repo_git() {
	local home status
	home=$(mktemp -d) || return 1
	printf '[include]\n\tpath = %s/.gitconfig\n[safe]\n\tdirectory = %s\n\tdirectory = %s/.git\n' \
		"${HOME:-/nonexistent}" "$utc_repo" "$utc_repo" >"$home/.gitconfig"
	HOME=$home git -C "$utc_repo" "$@"
	status=$?
	rm -rf "$home"
	return "$status"
}

# clone_head DEST: a clone of the committed HEAD, through a bundle, since a plain clone of a
# checkout that another user owns is refused whatever safe.directory says.
clone_head() {
	local bundle
	bundle=$(mktemp) || return 1
	repo_git bundle create -q "$bundle" HEAD &&
		git -c advice.detachedHead=false clone -q "$bundle" "$1"
	local status=$?
	rm -f "$bundle"
	return "$status"
}

# The Debian sources of this machine's apt, from either format, as "URI SUITE" lines: those of
# its own release and of that release's updates and security suites.
debian_sources() {
	local codename
	# shellcheck source=/dev/null # the system's own file, read for its codename alone
	codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
	# Either file may be missing.
	{ cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } | awk -v c="$codename" '
		BEGIN { RS = ""; FS = "\n" }
		{
			uri = ""; deb = 0; n_suites = 0
			for (i = 1; i <= NF; i++) {
				n = split($i, w, /[ \t]+/)
				if (w[1] == "Types:") for (j = 2; j <= n; j++) if (w[j] == "deb") deb = 1
				if (w[1] == "Suites:") for (j = 2; j <= n; j++) suites[++n_suites] = w[j]
				if (w[1] == "URIs:") uri = w[2]
			}
			for (j = 1; j <= n_suites; j++)
				if (deb && uri != "" && (suites[j] == c || index(suites[j], c "-") == 1))
					print uri, suites[j]
		}'
	{ cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
		sed -nE '/^deb[[:space:]]/{s/\[[^]]*\]//;p}' |
		awk -v c="$codename" '$3 == c || index($3, c "-") == 1 { print $2, $3 }'
}

# The mirror this machine's apt uses for its own release.
debian_mirror() {
	# The release's own suite: debian_sources names only it and its updates and security suites.
	debian_sources | awk '$2 !~ /-/ { print $1 }'
}

debian_root() ( # suite, script, import dir, export dir, architecture
	set -euo pipefail
	suite=$1
	script=$2
	import=${3:-}
	export_dir=${4:-}
	arch=${5:-$(dpkg --print-architecture)}
	mirror=$(debian_mirror | head -n 1) || true
	[ -n "$mirror" ] || { echo "debian_root: no Debian mirror in the apt sources" >&2; exit 1; }
	root=$(mktemp -d "${TMPDIR:-/tmp}/utc_clock_$suite.XXXXXX")
	if [ ! -d "$root" ] || [ "$root" = / ]; then
		echo "debian_root: no temporary folder" >&2
		exit 1
	fi
	trap 'rm -rf --one-file-system "$root"' EXIT
	trap 'exit 130' INT TERM

	mmdebstrap --quiet --variant=minbase --architectures="$arch" --include=git,ca-certificates \
		"$suite" "$root" "deb $mirror $suite main"
	# This machine's apt settings (such as those a snapshot mirror needs), and its DNS.
	cp /etc/apt/apt.conf.d/99* "$root/etc/apt/apt.conf.d/" 2>/dev/null || true
	cp /etc/resolv.conf "$root/etc/resolv.conf"
	clone_head "$root/root/utc_clock"
	if [ -n "$import" ]; then
		mkdir "$root/root/import"
		cp -a "$import/." "$root/root/import/"
	fi
	printf '%s\n' "$script" >"$root/root/script.sh"
	# shellcheck disable=SC2016 # expanded by the bash that unshare starts
	unshare --mount --propagation private -- bash -euc '
		root=$1
		mount -t proc proc "$root/proc"
		mount --rbind /dev "$root/dev"
		exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
			CI="${CI:-}" LANG=C.UTF-8 bash -u -c "cd /root/utc_clock && . /root/script.sh"
	' debian_root "$root"
	if [ -n "$export_dir" ]; then
		mkdir -p "$export_dir"
		cp -a "$root/root/export/." "$export_dir/"
	fi
)
