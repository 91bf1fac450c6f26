# Cross-building for 64-bit ARM Linux (a Raspberry Pi 3, 4 or 5 with a 64-bit system) on a
# Debian machine: the compilers of crossbuild-essential-arm64, and the arm64 libraries
# installed beside the native ones through multiarch (dpkg --add-architecture arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Where find_library and find_package look among the multiarch directories.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Programs built here run under qemu-user: the tests, through ctest and test discovery, and
# qztool where the build itself uses it (the demo door directory). They load the host's
# multiarch arm64 libraries (libc6:arm64, libstdc++6:arm64 and those the -dev packages bring)
# through /lib/ld-linux-aarch64.so.1. "-L /" keeps qemu from taking the loader from anywhere
# else: the cross compiler's own copy in /usr/aarch64-linux-gnu is a different build of the C
# library from the multiarch one the programs then load, and the mix hangs in pthread_create.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)

# Left unset, CPack would name the build machine's architecture (dpkg --print-architecture).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
