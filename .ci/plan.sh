# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# CI's jobs, each declared once: where it runs, its command, the line it must print (--expect)
# and the skips it allows (--skips REGEX REASON, REASON printed with each such skip). .ci/run
# prints them (--plan), runs this machine's and judges the run by them; each fresh root reads
# this same file from its clone of the tree and runs its own. The verbs are at the end of
# .ci/jobs.sh; a job's name is its name in the summary, so it is never reused.
#   on_machine                        what follows runs on this machine, Debian 12
#   fresh_root NAME SUITE [--import]  what follows runs in a fresh root, beside this machine's
#                                     jobs; --import gives it the release files at /root/import
#   ci_step NAME COMMAND...           installs packages: the jobs after it in its place, up to
#                                     its next step, run only when it passed
#   ci_job [--beside] [--expect REGEX] [--skips REGEX REASON]... NAME COMMAND...
. "$(dirname "${BASH_SOURCE[0]}")/../cmake/arch.sh"

ci_plan() {
	local arch tested=build/dist.tested imported=/root/import
	# The cross targets that Debian 12 installs beside this machine's packages; armel and s390x
	# go in a root of its main suite alone, riscv64 in Debian 13 (HACKING.md, Architectures).
	local debian12=(arm64 armhf i386 ppc64el) debian12_main=(armel s390x)

	on_machine
	ci_step "Debian 12: packages for the build, the tests and every job" \
		bash .ci/deps test clang chroot release-check piuparts "${debian12[@]/#/cross:}"

	fresh_root "Debian 11" bullseye
	ci_step "Debian 11: packages for the tests" bash .ci/deps test
	ci_job --skips shell_scripts_shellcheck \
		"Debian 11 has shellcheck 0.7, older than the 0.8 that the scripts are checked with" \
		"Debian 11: CMake 3.18, GCC 10, GoogleTest 1.10 and glibc 2.31" \
		recorded build run_readme "### With CMake before 3.25" "" HACKING.md
	# Debian's tools on a source tarball of this commit, since this root starts before the
	# release; the release builds amd64's package in Debian 11 all the same.
	ci_job --expect '^lintian: ok' "Debian 11: lintian on the source package and its binaries" \
		bash tests/debian_tools_test.sh lintian HEAD older
	ci_step "Debian 11: autopkgtest" bash .ci/deps autopkgtest
	ci_job --expect '^autopkgtest: ok' \
		"Debian 11: autopkgtest, the behaviour tests of the amd64 package built here" \
		recorded build/autopkgtest bash tests/debian_tools_test.sh autopkgtest HEAD build/autopkgtest

	on_machine
	ci_job "Debian 12, g++: the README's test command" recorded build/release quick_start 2
	ci_job "Debian 12, g++ debug build" workflow debug
	ci_job "Debian 12, clang++" workflow clang
	for arch in "${debian12[@]}"; do
		ci_job "Debian 12, $arch under qemu-user" workflow "$arch"
	done
	# Only this run's release files are tested and passed on, never an earlier run's: the copy
	# ($tested) that this job makes of them.
	ci_job --expect '^release: the same bytes again, in every root$' \
		"Debian 11, 12 and 13 roots: the release files, built twice in each, byte for byte the same" \
		release_files
	# The README's examples with this machine's static release programs, in roots of their own
	# that spend their time in apt too.
	ci_job --beside --expect '^examples in roots: ok' \
		"Debian 11, 12 and 13 (required packages alone) and BusyBox roots: the examples" \
		with_native_tarball "$tested" bash tests/examples_in_roots.sh
	ci_job --beside --expect '^piuparts: ok' \
		"Debian 11, 12 and 13 roots: piuparts installs, removes and purges the amd64 release package" \
		bash tests/debian_tools_test.sh piuparts "$tested" bullseye bookworm trixie
	# The README's checksum line, and its package install and removal in roots as new as a
	# container's, which spend their time in apt too.
	ci_job --beside --expect '^package install: ok$' \
		"Debian 11, 12 and 13 roots, and a Debian 12 i386 one: the README's checksum line and package install" \
		bash tests/package_install_test.sh "$tested"

	fresh_root "Debian 12 (main suite)" bookworm --import
	printf -v arch '%s and ' "${debian12_main[@]}"
	ci_step "Debian 12 (main suite): packages for ${arch% and }" \
		bash .ci/deps test "${debian12_main[@]/#/cross:}"
	for arch in "${debian12_main[@]}"; do
		ci_job "Debian 12 (main suite), $arch under qemu-user" workflow "$arch"
	done
	for arch in "${debian12_main[@]}"; do
		ci_job "Debian 12 (main suite): behaviour tests of the $arch release package" \
			release_programs_suite "$imported" "$arch" deb
	done
	ci_job --expect '^lintian: ok' \
		"Debian 12 (main suite): lintian on the source package and its binaries" \
		bash tests/debian_tools_test.sh lintian "$imported" older
	# The suite against the installed amd64 package: the behaviour tests of that package in
	# Debian 12.
	ci_step "Debian 12 (main suite): autopkgtest" bash .ci/deps autopkgtest
	ci_job --expect '^autopkgtest: ok' \
		"Debian 12 (main suite): autopkgtest, the behaviour tests of the amd64 release package" \
		recorded build/autopkgtest \
		bash tests/debian_tools_test.sh autopkgtest "$imported" build/autopkgtest

	# The quick start first, in the root as fresh as the README's reader has it.
	fresh_root "Debian 13" trixie --import
	ci_job --expect "^[0-9]+\.[0-9]{9}$" "Debian 13: the README quick start, first command" \
		quick_start 1
	ci_job "Debian 13: the README quick start, test command" recorded build/release quick_start 2
	ci_job "Debian 13: behaviour tests of the static amd64 release programs" \
		release_programs_suite "$imported" amd64 static
	ci_step "Debian 13: packages for clang++, riscv64 and arm64" \
		bash .ci/deps clang cross:riscv64 cross:arm64
	ci_job "Debian 13, clang++" workflow clang
	ci_job "Debian 13, riscv64 under qemu-user" workflow riscv64
	ci_job "Debian 13, arm64 under qemu-user, start files with BTI and PAC" workflow arm64
	ci_job "Debian 13: behaviour tests of the riscv64 release package" \
		release_programs_suite "$imported" riscv64 deb
	ci_step "Debian 13: musl-dev for the static preset" bash .ci/deps test static
	ci_job "Debian 13: the static preset, tested from outside" static_preset_suite
	ci_job --expect '^lintian: ok' \
		"Debian 13: lintian --pedantic -I -E on the source package and its binaries, no tag left" \
		bash tests/debian_tools_test.sh lintian "$imported" all
	ci_step "Debian 13: autopkgtest and reprotest" bash .ci/deps autopkgtest reprotest
	ci_job --expect '^reprotest: ok' "Debian 13: reprotest, every variation, on the native package build" \
		bash tests/debian_tools_test.sh reprotest "$imported"
	ci_job --expect '^autopkgtest: ok' \
		"Debian 13: autopkgtest, the behaviour tests of the amd64 release package" \
		recorded build/autopkgtest \
		bash tests/debian_tools_test.sh autopkgtest "$imported" build/autopkgtest

	on_machine
	ci_job --expect '^release check: ok' "Debian 12: the release check refuses faulty release files" \
		bash tests/release_check_test.sh "$tested" HEAD
	ci_job --expect '^tarball install: ok' \
		"Debian 12: the README's tarball install and removal, under umask 077" \
		with_native_tarball "$tested" bash tests/tarball_install_test.sh
	# Every static program here, each package whose architecture this machine has GoogleTest for.
	for arch in $(arch_names); do
		ci_job "Debian 12: behaviour tests of the static $arch release programs" \
			release_programs_suite "$tested" "$arch" static
	done
	# amd64's is autopkgtest's, in the root of Debian 12's main suite.
	for arch in "${debian12[@]}"; do
		ci_job "Debian 12: behaviour tests of the $arch release package" \
			release_programs_suite "$tested" "$arch" deb
	done
	# Its table comes from code that still builds and measures; the figures are not judged on a
	# machine that the roots keep busy.
	ci_job --expect '^bench test: ok$' \
		"Debian 12: the start-up benchmark, built and run for a few rounds, judging no figure" \
		bash tests/bench_test.sh "$tested"
}
