# groff with every warning on must have nothing to say about the manual.
execute_process(COMMAND "${GROFF}" -ww -z -man "${PAGE}" RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE}:\n${warnings}")
endif()
