# SPDX-License-Identifier: MIT
# The Debian package is made from a build folder by packaging/build_deb.sh, with Debian's own
# tools; it reads the architecture from the cache.
set(UTC_PACKAGE_ARCH "${UTC_ARCH}" CACHE INTERNAL "The Debian architecture that the package is for")

# The changelog's newest entry names the version being packaged.
file(STRINGS packaging/changelog changelog_top LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
set(package_version "${PROJECT_VERSION}-${UTC_PACKAGE_REVISION}")
if(NOT changelog_top MATCHES "^utc-clock \\(${package_version}\\) ")
	message(FATAL_ERROR "packaging/changelog does not start with version ${package_version}")
endif()
