# SPDX-License-Identifier: MIT
# arm64 with Debian's cross toolchain (g++-aarch64-linux-gnu).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Without binfmt_misc the programs are started through qemu-user (qemu-user-static), with the
# target's C library from Debian's multiarch packages (libc6:arm64, libstdc++6:arm64).
find_program(UTC_QEMU qemu-aarch64-static)
set(CMAKE_CROSSCOMPILING_EMULATOR ${UTC_QEMU})
