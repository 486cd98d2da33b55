# SPDX-License-Identifier: Zlib
# A usual toolchain file for a bare-metal ARM device (Debian's
# gcc-arm-none-eabi with newlib): programs from the build machine,
# everything else only from the target's root.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# No C start-up files and main as the entry: the check reads the linked
# image, it never runs it, and a bare-metal C library has no system to call.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostartfiles -Wl,-e,main")
list(APPEND CMAKE_FIND_ROOT_PATH /usr/lib/arm-none-eabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
