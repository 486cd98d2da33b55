# SPDX-License-Identifier: Zlib
# Packages of whatever `cmake --install` installs: `cpack` in the build
# folder gives a relocatable .tar.gz, or with -DQUORVEL_STATIC=OFF a .deb
# that installs under /usr (`cmake --workflow --preset deb` does it all).
# For the .deb configure with -DCMAKE_INSTALL_PREFIX=/usr, so that the files
# that name their own location (quorvel.pc) agree with where the package
# puts them, as .ci/package.sh does. Nothing is installed under lib/ (the
# CMake package and quorvel.pc are in share/), so the library folder needs
# no setting.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

# The packager's name and address, for the .deb's Maintainer field and its
# changelog.
set(QUORVEL_PACKAGE_CONTACT "The Quorvel developers <quorvel@example.org>" CACHE STRING
  "Maintainer of the packages, as \"Name <address>\"")
if(NOT QUORVEL_PACKAGE_CONTACT MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "QUORVEL_PACKAGE_CONTACT is \"${QUORVEL_PACKAGE_CONTACT}\": give a name and an address, "
    "as \"Name <name@example.org>\"")
endif()

set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvel developers")
set(CPACK_PACKAGE_CONTACT "${QUORVEL_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compiler of sprite animation sets into C byte arrays")
# Set here, or CPack falls back to its own generic text.
set(CPACK_PACKAGE_DESCRIPTION
  "quorvel reads a small text description of a sprite's animations (picture
size and depth, positions, bounding boxes, animations made of frames) and
writes C source holding one 4-byte-aligned constant byte array with the
whole set, commented byte by byte, for games on small devices.
The package also holds quorvel-set, which writes a set and its header into
a build folder safely (only on success, only when changed), quorvel-lint,
which finds likely mistakes in a description and draws its animations,
their manual pages, the C reader header for the game, a CMake package
(find_package(quorvel)) and a pkg-config file (quorvel.pc) for other build
tools.")
# What `cpack` makes by default: the .tar.gz of static, relocatable
# programs for any Linux from the default build, the .deb from a build
# with -DQUORVEL_STATIC=OFF (Debian's policy asks for dynamic programs).
if(QUORVEL_STATIC)
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A packaging of an upstream release (1.1.0-1), so its changelog is
# changelog.Debian.gz beside the upstream changelog.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The staged files adjusted per package: programs without .comment,
# manual pages compressed and the changelogs (from CHANGELOG.md) in the
# .deb, quorvel.pc relative to its own place in the .tar.gz.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/packageStaging.cmake)
set(CPACK_QUORVEL_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set(CPACK_QUORVEL_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_QUORVEL_DOCDIR "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git$" "/\\\\.git/" "/build/")

include(CPack)
