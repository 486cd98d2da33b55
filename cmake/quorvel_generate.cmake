# Runs at build time for quorvel_add_set:
#   cmake -DQUORVEL=... -DINPUT=... -DOUTPUT_DIR=... -DNAME=... -P quorvel_generate.cmake
# in the directory INPUT is relative to. Quorvel writes to its standard
# output, so the text goes to a temporary file first: it is kept only when
# Quorvel exited 0, and copied into place only when it changed, so that an
# unchanged set compiles nothing again. A failed run removes what an
# earlier run generated and fails the build with Quorvel's diagnostics.
set(generated "${OUTPUT_DIR}/${NAME}_set.c")
set(wrapper "${OUTPUT_DIR}/${NAME}_set_u8.c")
set(tmp "${generated}.tmp")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")

execute_process(
  COMMAND "${QUORVEL}" "${INPUT}"
  OUTPUT_FILE "${tmp}"
  ERROR_VARIABLE diagnostics
  RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  # The messages about unterminated input, and stray characters, go to
  # Quorvel's standard output: they are part of the diagnosis.
  set(printed "")
  if(EXISTS "${tmp}")
    file(READ "${tmp}" printed)
  endif()
  file(REMOVE "${tmp}" "${generated}" "${wrapper}")
  message(FATAL_ERROR "quorvel ${INPUT} failed (exit status ${status}):\n${printed}${diagnostics}")
endif()

# The array's name comes from the description's Symbol statement.
file(STRINGS "${tmp}" declaration REGEX "^const u8\t\t[A-Za-z_0-9]+_set\\[\\]" LIMIT_COUNT 1)
string(REGEX REPLACE "^const u8\t\t([A-Za-z_0-9]+_set)\\[\\].*" "\\1" array "${declaration}")
if(array STREQUAL "")
  file(REMOVE "${tmp}" "${generated}" "${wrapper}")
  message(FATAL_ERROR "quorvel ${INPUT}: no array declaration in its output")
endif()

# Characters that belong to no token are copied ahead of the banner, where
# the C compiler will reject them; say where they come from.
file(READ "${tmp}" head LIMIT 2)
if(NOT head STREQUAL "/*")
  message(WARNING "quorvel ${INPUT}: the description has characters outside any token "
    "(punctuation, control characters, non-ASCII bytes); they were copied to ${NAME}_set.c")
endif()

file(COPY_FILE "${tmp}" "${generated}" ONLY_IF_DIFFERENT)
file(REMOVE "${tmp}")

# The generated text needs u8; the wrapper supplies it and the array's size.
file(CONFIGURE OUTPUT "${wrapper}" CONTENT
"/* Written by quorvel_add_set: compiles ${NAME}_set.c, generated from
   ${INPUT}, which needs the type u8, and gives the array's size. */
typedef unsigned char u8;
#include \"${NAME}_set.c\"
const unsigned long ${array}_size = sizeof ${array};
" @ONLY)
