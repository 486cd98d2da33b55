# Run by cpack after it has installed the files into its staging folder
# and before it packs them (CPACK_PRE_BUILD_SCRIPTS), once per generator.
set(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

if(CPACK_GENERATOR STREQUAL "DEB")
  # Manual pages compressed, as Debian's policy asks; the .tar.gz keeps them
  # as `cmake --install` puts them. gzip -n keeps name and time out of the
  # file, so the bytes do not depend on when the package was built.
  find_program(QUORVEL_GZIP gzip REQUIRED)
  file(GLOB_RECURSE pages "${staging}/*")
  list(FILTER pages INCLUDE REGEX "/share/man/man[1-9]/[^/]+\\.[1-9]$")
  foreach(page IN LISTS pages)
    execute_process(COMMAND "${QUORVEL_GZIP}" -9nf "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${page} failed")
    endif()
  endforeach()
endif()

# An archive is installed with the staging folder as its prefix, so
# quorvel.pc would name a folder of the machine that built it: there the
# prefix is taken from the file's own place instead, wherever the archive
# is unpacked. (A .deb is installed with its real prefix, /usr.)
file(GLOB_RECURSE pcs "${staging}/*.pc")
foreach(pc IN LISTS pcs)
  file(READ "${pc}" text)
  if(text MATCHES "(^|\n)prefix=([^\n]*)")
    set(prefix "${CMAKE_MATCH_2}")
    string(FIND "${prefix}/" "${staging}/" at)
    if(at EQUAL 0)
      get_filename_component(pcdir "${pc}" DIRECTORY)
      file(RELATIVE_PATH up "${pcdir}" "${prefix}")
      string(REGEX REPLACE "/$" "" up "${up}")
      string(REGEX REPLACE "(^|\n)prefix=[^\n]*" "\\1prefix=\${pcfiledir}/${up}" text "${text}")
      file(WRITE "${pc}" "${text}")
    endif()
  endif()
endforeach()
