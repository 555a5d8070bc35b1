# SPDX-License-Identifier: MIT
# What the build, the tests and the release know of each Debian architecture, one file each in
# cmake/arch/, named as Debian names the architecture:
#   UTC_ARCH_PROCESSOR      CMAKE_SYSTEM_PROCESSOR of a cross build
#   UTC_ARCH_TRIPLET        the GNU triplet of Debian's cross compiler, g++-<triplet>
#   UTC_ARCH_MULTIARCH      the multiarch folder of its libraries
#   UTC_ARCH_QEMU           the qemu-user program that runs its programs on another machine
#   UTC_ARCH_ELF_MACHINE    the machine, as readelf -h names it
#   UTC_ARCH_ARM_FLOAT_ABI  ARM: the float ABI of its ELF header's flags, as readelf -h names it
#                           (soft-float ABI, hard-float ABI); nothing elsewhere
#   UTC_ARCH_ARM_CPU_ARCH   ARM: the processor architecture of its programs, Tag_CPU_arch as
#                           readelf -A shows it; nothing elsewhere
#   UTC_ARCH_UNAME          what uname -m prints on the machines that run it
#   UTC_ARCH_AUDIT          its seccomp audit architecture
#   UTC_ARCH_CLOCK          the clock call that a dynamic program imports, with its version
#   UTC_ARCH_LOADER         the loader, NEEDED beside libc.so.6 where it holds the stack guard
#   UTC_ARCH_EXTRA_IMPORTS  what a dynamic program imports beside what every architecture's do
#   UTC_ARCH_MARK_NOTE      how readelf -n introduces the control-flow marks
#   UTC_ARCH_MARKS          the marks that the compiler's control-flow protection gives
#   UTC_ARCH_GLIBC_FLOOR    the oldest glibc that the release's package needs, as its Depends
#                           says it: the version of the clock call, or 2.34 where the release
#                           that builds the package has no older glibc
#   UTC_ARCH_PACKAGE_PREDEPENDS  what its package needs of the processor, as isa-support's packages
#                           declare it (i386: SSE2, which the build asks for)
#   UTC_ARCH_PACKAGE_NOTE   a sentence that its package's description ends with, or nothing
#   UTC_ARCH_RELEASE_SUITE  the Debian release that builds its package: the oldest on the mirror
#                           that carries its multiarch packages and a glibc that gives the
#                           programs what they need
#   UTC_ARCH_MUSL_TRIPLET   the triplet of Debian's musl-dev there: its folders and its gcc wrapper
#   UTC_ARCH_STATIC_CLOCK   the clock call that main makes in a static program, as musl names it
#   UTC_ARCH_KERNEL_FLOOR   the oldest Linux that its static programs run on: the newer of
#                           musl's (2.6.39) and the architecture's first
#   UTC_ARCH_STATIC_MARKS   the control-flow marks that its static programs carry, built in
#                           Debian 13 (musl's assembly carries none)
#   UTC_ARCH_X86_64_COMPAT  ON where an x86-64 kernel runs its programs itself, as 32-bit
#                           processes that make the 32-bit system calls, so that the tests can
#                           show them a kernel before Linux 5.1 (i386); nothing elsewhere
# One plain set() a line, since cmake/arch.sh reads the same files for the shell scripts.

set(UTC_ARCH_DIR "${CMAKE_CURRENT_LIST_DIR}/arch")

# utc_arch_facts(ARCH): sets the facts of ARCH.
macro(utc_arch_facts arch)
	if(NOT EXISTS "${UTC_ARCH_DIR}/${arch}.cmake")
		message(FATAL_ERROR "No architecture '${arch}' in ${UTC_ARCH_DIR}")
	endif()
	include("${UTC_ARCH_DIR}/${arch}.cmake")
endmacro()

# utc_native_arch(VAR): the architecture whose multiarch folder the compiler links from, or ""
# when none is described.
function(utc_native_arch var)
	set(found "")
	file(GLOB files "${UTC_ARCH_DIR}/*.cmake")
	foreach(file IN LISTS files)
		file(STRINGS "${file}" multiarch REGEX "^set\\(UTC_ARCH_MULTIARCH ")
		if(multiarch STREQUAL "set(UTC_ARCH_MULTIARCH ${CMAKE_LIBRARY_ARCHITECTURE})")
			get_filename_component(found "${file}" NAME_WE)
		endif()
	endforeach()
	set(${var} "${found}" PARENT_SCOPE)
endfunction()
