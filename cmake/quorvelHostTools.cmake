# SPDX-License-Identifier: Zlib
# A subproject of a cross build: the compiler would be built for the
# device, where the build cannot run it. Use the build machine's instead,
# given as QUORVEL_SET_EXECUTABLE or found on the PATH (outside the target's
# root path).
find_program(QUORVEL_SET_EXECUTABLE quorvel-set NO_CMAKE_FIND_ROOT_PATH
  DOC "quorvel-set built for the build machine, for a cross build")
if(NOT QUORVEL_SET_EXECUTABLE)
  message(FATAL_ERROR "Quorvel: this build cross compiles for ${CMAKE_SYSTEM_NAME} (${CMAKE_SYSTEM_PROCESSOR}), "
    "where quorvel-set cannot run at build time. Build and install Quorvel for the build machine "
    "and give its path: -DQUORVEL_SET_EXECUTABLE=<prefix>/bin/quorvel-set (or put it on the PATH).")
endif()
add_executable(quorvel::set IMPORTED GLOBAL)
set_target_properties(quorvel::set PROPERTIES IMPORTED_LOCATION "${QUORVEL_SET_EXECUTABLE}")
get_filename_component(_quorvel_bin "${QUORVEL_SET_EXECUTABLE}" DIRECTORY)
find_program(QUORVEL_EXECUTABLE quorvel HINTS "${_quorvel_bin}" NO_DEFAULT_PATH
  DOC "quorvel built for the build machine, for a cross build")
if(QUORVEL_EXECUTABLE)
  add_executable(quorvel::quorvel IMPORTED GLOBAL)
  set_target_properties(quorvel::quorvel PROPERTIES IMPORTED_LOCATION "${QUORVEL_EXECUTABLE}")
endif()
# quorvel-pictures beside it, for PICTURES, where the build machine's
# Quorvel has it.
find_program(QUORVEL_PICTURES_EXECUTABLE quorvel-pictures HINTS "${_quorvel_bin}" NO_DEFAULT_PATH
  DOC "quorvel-pictures built for the build machine, for a cross build")
if(QUORVEL_PICTURES_EXECUTABLE)
  add_executable(quorvel::pictures IMPORTED GLOBAL)
  set_target_properties(quorvel::pictures PROPERTIES IMPORTED_LOCATION "${QUORVEL_PICTURES_EXECUTABLE}")
endif()
message(STATUS "Quorvel: cross build, using ${QUORVEL_SET_EXECUTABLE}")
