# SPDX-License-Identifier: MIT
# Read by cpack before it makes a package.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
	return()
endif()

# Without these cpack goes on and makes a package with no Depends, or fails late.
foreach(tool IN ITEMS dpkg-shlibdeps dpkg-architecture dpkg-parsechangelog file)
	find_program(UTC_HAVE_${tool} ${tool})
	if(NOT UTC_HAVE_${tool})
		message(FATAL_ERROR "cpack -G DEB needs ${tool}: apt-get install dpkg-dev file")
	endif()
endforeach()

# A cross build is packaged for its target, whose libraries dpkg-shlibdeps reads.
if(CPACK_UTC_TARGET_TRIPLET)
	execute_process(COMMAND dpkg-architecture -t ${CPACK_UTC_TARGET_TRIPLET} -qDEB_HOST_ARCH
		OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
	if(NOT status EQUAL 0 OR arch STREQUAL "")
		message(FATAL_ERROR "dpkg-architecture knows no architecture for ${CPACK_UTC_TARGET_TRIPLET}")
	endif()
	set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${arch})
	set(ENV{DEB_HOST_ARCH} ${arch})
	# Without the target's multiarch libc6, dpkg-shlibdeps reads the cross compiler's C library,
	# and the symbols file of Debian's libc6 for the target that /etc/dpkg/symbols then holds.
	if(NOT EXISTS /lib/${CPACK_UTC_TARGET_TRIPLET}/libc.so.6
		AND NOT EXISTS /usr/lib/${CPACK_UTC_TARGET_TRIPLET}/libc.so.6)
		set(ENV{LD_LIBRARY_PATH} ${CPACK_UTC_CROSS_LIBRARIES})
	endif()
endif()

# Dated from the changelog's newest entry unless the caller says otherwise, so that two builds
# of one source give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
	execute_process(COMMAND dpkg-parsechangelog -l ${CPACK_UTC_SOURCE_DIR}/packaging/changelog -STimestamp
		OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
	if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
		message(FATAL_ERROR "dpkg-parsechangelog could not date packaging/changelog")
	endif()
	set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
