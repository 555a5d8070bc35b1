# SPDX-License-Identifier: MIT
# The Debian package, made by `cpack -G DEB` from a build folder.
# The fields that every architecture's package has alike, in Debian's own form; the release check
# reads the same file.
file(READ ${CMAKE_CURRENT_LIST_DIR}/control control)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/control)
# These fields, in this order: the release check adds the architecture's own sentence to the
# description, which comes last.
set(fields Package Section Priority Maintainer Description)
string(REGEX MATCHALL "(^|\n)[A-Za-z][A-Za-z0-9-]*: " names "${control}")
string(REGEX REPLACE "[\n: ]" "" names "${names}")
# Each line a field or one of its other lines, each ended by a line break.
if(NOT names STREQUAL fields OR NOT control MATCHES "^([A-Za-z][A-Za-z0-9-]*: [^\n]*\n( [^\n]*\n)*)+$")
	message(FATAL_ERROR "packaging/control must hold the fields ${fields}, in that order, "
		"each line a field or one of its other lines; it holds ${names}")
endif()
foreach(field IN LISTS fields)
	string(REGEX MATCH "(^|\n)${field}: ([^\n]+)" match "${control}")
	set(control_${field} "${CMAKE_MATCH_2}")
endforeach()
# The description's other lines, each indented by one space, follow its first.
string(REGEX MATCH "\nDescription: [^\n]+\n(( [^\n]*\n)+)" long_description "${control}")
string(REGEX REPLACE "(^|\n) " "\\1" long_description "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n$" "" long_description "${long_description}")
if(long_description STREQUAL "")
	message(FATAL_ERROR "packaging/control has no long description")
endif()
set(CPACK_PACKAGE_NAME ${control_Package})
set(CPACK_PACKAGE_VENDOR "utc_clock")
set(CPACK_PACKAGE_CONTACT "${control_Maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${control_Description}")
set(CPACK_PACKAGE_DESCRIPTION "${long_description}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${UTC_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION ${control_Section})
set(CPACK_DEBIAN_PACKAGE_PRIORITY ${control_Priority})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# isa-support's packages refuse to install on a processor without what the build asks for, so
# that the programs do not die of SIGILL there; a Pre-Depends, as isa-support asks.
if(UTC_ARCH_PACKAGE_PREDEPENDS)
	set(CPACK_DEBIAN_PACKAGE_PREDEPENDS "${UTC_ARCH_PACKAGE_PREDEPENDS}")
endif()
if(UTC_ARCH_PACKAGE_NOTE)
	string(APPEND CPACK_PACKAGE_DESCRIPTION "\n${UTC_ARCH_PACKAGE_NOTE}")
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
