# SPDX-License-Identifier: MIT
# The Debian package, made by `cpack -G DEB` from a build folder.
set(UTC_PACKAGE_MAINTAINER "utc_clock maintainers <maintainers@users.noreply.c-seed-cc61ca2f.example>"
	CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME utc-clock)
set(CPACK_PACKAGE_VENDOR "utc_clock")
set(CPACK_PACKAGE_CONTACT "${UTC_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print the calendar clock as seconds since the Epoch")
set(CPACK_PACKAGE_DESCRIPTION [=[Two tiny programs that read the system's calendar clock once and print that
instant as seconds since the Epoch, for stamping log lines and timing commands
from shell scripts. utc_parts prints the clock's whole seconds and nine
nanosecond digits, unrounded, as date +%s.%N does (before the Epoch the seconds
are rounded down and the nanoseconds count forward); utc_seconds prints decimal
seconds with six fractional digits, rounded to the microsecond through a
double.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${UTC_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# isa-support's packages refuse to install on a processor without what the build asks for, so
# that the programs do not die of SIGILL there; a Pre-Depends, as isa-support asks.
if(UTC_ARCH_PACKAGE_PREDEPENDS)
	set(CPACK_DEBIAN_PACKAGE_PREDEPENDS "${UTC_ARCH_PACKAGE_PREDEPENDS}")
	string(APPEND CPACK_PACKAGE_DESCRIPTION "\nOn this architecture the programs need a processor with SSE2.")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs and their pages, and Debian's own files in place of the plain licence.
set(CPACK_INSTALL_CMAKE_PROJECTS
	"${PROJECT_BINARY_DIR};${PROJECT_NAME};programs;/"
	"${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")

# The changelog's newest entry names the version being packaged.
file(STRINGS packaging/changelog changelog_top LIMIT_COUNT 1)
set(package_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
if(NOT changelog_top MATCHES "^${CPACK_PACKAGE_NAME} \\(${package_version}\\) ")
	message(FATAL_ERROR "packaging/changelog does not start with version ${package_version}")
endif()

# Read again by cpack itself, where it checks the tools and dates the package.
set(CPACK_UTC_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
if(CMAKE_CROSSCOMPILING)
	set(CPACK_UTC_TARGET_TRIPLET "${CMAKE_LIBRARY_ARCHITECTURE}")
	set(CPACK_UTC_CROSS_LIBRARIES "/usr/${UTC_ARCH_TRIPLET}/lib")
endif()
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/cpack_project.cmake")
include(CPack)
