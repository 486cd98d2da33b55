# Packages of whatever `cmake --install` installs: `cpack` in the build
# folder gives a relocatable .tar.gz and a .deb that installs under /usr.
# For the .deb configure with -DCMAKE_INSTALL_PREFIX=/usr (files that name
# their own location then agree with where the package puts them) and
# -DCMAKE_INSTALL_LIBDIR=lib (nothing in it is a library, and /usr/lib/cmake
# is found by every project), as .ci/package.sh does.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvel developers")
set(CPACK_PACKAGE_CONTACT "Quorvel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compiler of sprite animation sets into C byte arrays")
# Set here, or CPack falls back to its own generic text.
set(CPACK_PACKAGE_DESCRIPTION
  "quorvel reads a small text description of a sprite's animations (picture
size and depth, positions, bounding boxes, animations made of frames) and
writes C source holding one 4-byte-aligned constant byte array with the
whole set, commented byte by byte, for games on small devices.
The package also holds the C reader header for the game, the manual page,
and a CMake package (find_package(quorvel)) that turns descriptions into
sources of a target.")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git$" "/\\\\.git/" "/build/")

include(CPack)
