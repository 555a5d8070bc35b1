# SPDX-License-Identifier: MIT
# Toolchain file for cross-building with Debian's cross toolchains, for the Debian architecture
# that UTC_ARCH names (-DUTC_ARCH=s390x), described in cmake/arch/.
if(NOT UTC_ARCH)
	message(FATAL_ERROR "Name the architecture to cross-build for: -DUTC_ARCH=<one of cmake/arch/>")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/arch.cmake)
utc_arch_facts(${UTC_ARCH})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${UTC_ARCH_PROCESSOR})
set(CMAKE_CXX_COMPILER ${UTC_ARCH_TRIPLET}-g++)
# The target's libraries (GoogleTest, the C library) come from Debian's multiarch packages.
set(CMAKE_LIBRARY_ARCHITECTURE ${UTC_ARCH_MULTIARCH})
# Without binfmt_misc the programs are started through qemu-user, which finds the target's
# loader and C library where the multiarch libc6 package puts them. Debian 12 names the
# static emulators qemu-*-static; Debian 13 also has them without the suffix.
find_program(UTC_QEMU NAMES ${UTC_ARCH_QEMU}-static ${UTC_ARCH_QEMU})
set(CMAKE_CROSSCOMPILING_EMULATOR ${UTC_QEMU})
# The compiler checks' projects read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UTC_ARCH)
