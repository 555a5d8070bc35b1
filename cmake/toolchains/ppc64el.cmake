# SPDX-License-Identifier: MIT
# ppc64el with Debian's g++-powerpc64le-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(UTC_GNU_TRIPLET powerpc64le-linux-gnu)
set(UTC_MULTIARCH powerpc64le-linux-gnu)
set(UTC_QEMU_NAME qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
