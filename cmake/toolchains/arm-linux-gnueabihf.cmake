# SPDX-License-Identifier: MIT
# armhf with Debian's cross toolchain (g++-arm-linux-gnueabihf) and a 64-bit time_t, as Debian 13
# builds it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_CXX_FLAGS_INIT "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
# Without binfmt_misc the programs are started through qemu-user (qemu-user-static), with the
# target's C library from Debian's multiarch packages (libc6:armhf, libstdc++6:armhf).
find_program(UTC_QEMU qemu-arm-static)
set(CMAKE_CROSSCOMPILING_EMULATOR ${UTC_QEMU})
