# SPDX-License-Identifier: MIT
# Toolchain file for the static programs: linked against musl as static PIEs, with the gcc
# wrapper of Debian's musl-dev (Debian 13; Debian 12's makes no static PIE) for the Debian
# architecture that UTC_ARCH names (-DUTC_ARCH=s390x), described in cmake/arch/, or the build
# machine's. The wrapper compiles C++ with musl's C headers and no C++ library, which the
# programs do not use.
include(${CMAKE_CURRENT_LIST_DIR}/arch.cmake)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE build_machine_arch
	OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT UTC_ARCH)
	set(UTC_ARCH "${build_machine_arch}")
endif()
if(NOT UTC_ARCH)
	message(FATAL_ERROR "Name the architecture to build for: -DUTC_ARCH=<one of cmake/arch/>")
endif()
utc_arch_facts(${UTC_ARCH})
if(NOT UTC_ARCH STREQUAL build_machine_arch)
	set(CMAKE_SYSTEM_NAME Linux)
	set(CMAKE_SYSTEM_PROCESSOR ${UTC_ARCH_PROCESSOR})
endif()
set(CMAKE_CXX_COMPILER ${UTC_ARCH_MUSL_TRIPLET}-gcc)
set(UTC_MUSL ON)
# The compiler checks' projects read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UTC_ARCH)
