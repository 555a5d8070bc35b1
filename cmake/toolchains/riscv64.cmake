# SPDX-License-Identifier: MIT
# riscv64 with Debian's g++-riscv64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(UTC_GNU_TRIPLET riscv64-linux-gnu)
set(UTC_MULTIARCH riscv64-linux-gnu)
set(UTC_QEMU_NAME qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
