# SPDX-License-Identifier: Zlib
# The one version of Quorvel, set by project() in CMakeLists.txt, wherever
# a user reads one: the reader header's QUORVEL_READER_VERSION (when the
# header defines it), the newest release of CHANGELOG.md, and the
# companions' --version (when they have it: `PROGRAM VERSION`, status 0).
#   cmake -DVERSION=<v> -DSOURCE_DIR=<src> [-DPROGRAMS=<path>;...] -P version_check.cmake
set(failed 0)
macro(differs what got)
  message(SEND_ERROR "${what} is ${got}, the project's version ${VERSION}")
  set(failed 1)
endmacro()

file(STRINGS "${SOURCE_DIR}/include/quorvel/anim_set.h" reader REGEX "^#[ \t]*define[ \t]+QUORVEL_READER_VERSION[ \t]")
if(reader MATCHES "QUORVEL_READER_VERSION[ \t]+\"([^\"]*)\"")
  if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    differs("QUORVEL_READER_VERSION in include/quorvel/anim_set.h" "\"${CMAKE_MATCH_1}\"")
  endif()
  set(checked "the reader header")
else()
  set(checked "(the reader header defines no QUORVEL_READER_VERSION yet)")
endif()

# The changes not released yet, under "## [Unreleased]", belong to no version.
file(STRINGS "${SOURCE_DIR}/CHANGELOG.md" releases REGEX "^## \\[")
list(FILTER releases EXCLUDE REGEX "^## \\[Unreleased\\]")
list(GET releases 0 newest)
if(NOT newest MATCHES "^## \\[${VERSION}\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  differs("the newest release of CHANGELOG.md" "'${newest}'")
endif()
list(APPEND checked "CHANGELOG.md")

foreach(program IN LISTS PROGRAMS)
  get_filename_component(name "${program}" NAME_WE)
  execute_process(COMMAND "${program}" --version RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_QUIET)
  if(status EQUAL 0)
    if(NOT out STREQUAL "${name} ${VERSION}\n")
      differs("`${name} --version`" "'${out}'")
    endif()
    list(APPEND checked "${name} --version")
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "versions differ")
endif()
list(JOIN checked ", " checked)
message(STATUS "version ${VERSION}: ${checked}")
