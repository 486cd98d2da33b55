# SPDX-License-Identifier: Zlib
# Cross-building for 64-bit Windows with MinGW-w64 from a Linux machine:
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#     -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF
# QUORVEL_MINGW_PREFIX picks another triplet prefix or a full path prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

if(NOT DEFINED QUORVEL_MINGW_PREFIX)
  set(QUORVEL_MINGW_PREFIX x86_64-w64-mingw32-)
endif()
set(CMAKE_C_COMPILER ${QUORVEL_MINGW_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${QUORVEL_MINGW_PREFIX}g++)
set(CMAKE_RC_COMPILER ${QUORVEL_MINGW_PREFIX}windres)

# Headers and libraries come from the cross environment only; programs
# (the build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe that runs without the MinGW runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
