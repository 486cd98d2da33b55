# groff with every warning on must have nothing to say about any manual
# page in DOC.
file(GLOB pages "${DOC}/*.1")
if(pages STREQUAL "")
  message(FATAL_ERROR "no manual page in ${DOC}")
endif()
foreach(page IN LISTS pages)
  execute_process(COMMAND "${GROFF}" -ww -z -man "${page}" RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${page}:\n${warnings}")
  endif()
endforeach()
