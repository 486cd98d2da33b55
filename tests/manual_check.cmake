# SPDX-License-Identifier: Zlib
# Every manual page in DOC: groff with every warning on has nothing to say
# about it, it renders as text with its NAME, and its header names the
# project's VERSION. The GNU Make recipe of quorvel.1, taken from the
# rendered page as a reader copies it, is one Make runs: its recipe lines
# begin with a real tab. Each of PROGRAMS has a page of its name that
# gives every option its --help names.
#   cmake -DGROFF=groff -DDOC=doc -DVERSION=1.1.0 -DWORK=dir
#     "-DPROGRAMS=bin/quorvel-set;..." -P manual_check.cmake
file(GLOB pages "${DOC}/*.1")
if(pages STREQUAL "")
  message(FATAL_ERROR "no manual page in ${DOC}")
endif()
foreach(page IN LISTS pages)
  execute_process(COMMAND "${GROFF}" -ww -z -man "${page}" RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${page}:\n${warnings}")
  endif()
  # As man shows it, without bold and underline.
  execute_process(COMMAND "${GROFF}" -man -Tutf8 -P-cbou "${page}"
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT text MATCHES "\nNAME\n       [a-z]")
    message(FATAL_ERROR "${page} does not render as a manual page:\n${warnings}${text}")
  endif()
  file(STRINGS "${page}" th REGEX "^\\.TH ")
  if(DEFINED VERSION AND NOT th MATCHES "\"Quorvel ${VERSION}\"")
    message(FATAL_ERROR "${page}: its header names another version than ${VERSION}: ${th}")
  endif()
endforeach()

foreach(program IN LISTS PROGRAMS)
  get_filename_component(name "${program}" NAME_WE)
  set(page "${DOC}/${name}.1")
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "${name} has no manual page ${page}")
  endif()
  execute_process(COMMAND "${program}" --help OUTPUT_VARIABLE help ERROR_VARIABLE help)
  execute_process(COMMAND "${GROFF}" -man -Tutf8 -P-cbou "${page}" OUTPUT_VARIABLE text)
  # Brackets would keep CMake from splitting the list.
  string(REPLACE "[" " " help "${help}")
  string(REPLACE "]" " " help "${help}")
  string(REGEX MATCHALL "[^-A-Za-z0-9_]--?[A-Za-z][-A-Za-z]*" options "\n${help}")
  list(REMOVE_DUPLICATES options)
  if(options STREQUAL "")
    message(FATAL_ERROR "${name} --help names no option:\n${help}")
  endif()
  foreach(option IN LISTS options)
    string(SUBSTRING "${option}" 1 -1 option)
    if(NOT text MATCHES "[^-A-Za-z0-9_]${option}([^-A-Za-z]|$)")
      message(FATAL_ERROR "${page} does not give the option ${option} of ${name} --help:\n${help}")
    endif()
  endforeach()
endforeach()

# The lines of the rendered GNU Make block, without the page's indentation.
function(make_snippet text out)
  string(ASCII 9 tab)
  if(NOT text MATCHES "\n( +)(QUORVEL_SET := [^\n]*\n.*\n) +\\.SECONDARY:\n")
    message(FATAL_ERROR "no GNU Make recipe found in the rendered quorvel.1")
  endif()
  set(indent "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\n${indent}" "\n" body "\n${CMAKE_MATCH_2}.SECONDARY:\n")
  string(SUBSTRING "${body}" 1 -1 body)
  if(NOT body MATCHES "\n${tab}\\$\\(QUORVEL_SET\\) ")
    message(FATAL_ERROR "the rendered GNU Make recipe has no tab before its recipe line:\n${body}")
  endif()
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${GROFF}" -man -Tutf8 -P-cbou "${DOC}/quorvel.1" OUTPUT_VARIABLE text)
make_snippet("${text}" snippet)

# man itself, when there is one (formatting kept: col -x, which man puts in
# a pipe otherwise, turns every tab into blanks).
find_program(MAN man)
if(MAN)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env MAN_KEEP_FORMATTING=1 MANWIDTH=80 "${MAN}" -l "${DOC}/quorvel.1"
    RESULT_VARIABLE status OUTPUT_VARIABLE text)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "man -l ${DOC}/quorvel.1 failed")
  endif()
  string(ASCII 8 backspace)
  string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
  make_snippet("${text}" from_man)
endif()

# Make runs the pasted recipe (a recipe line without its tab is "missing
# separator").
find_program(MAKE_PROGRAM NAMES make gmake)
if(MAKE_PROGRAM AND DEFINED WORK)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}/sprites")
  file(WRITE "${WORK}/Makefile" "${snippet}")
  file(TOUCH "${WORK}/sprites/hero.a" "${WORK}/quorvel-set")
  execute_process(COMMAND "${MAKE_PROGRAM}" -n QUORVEL_SET=./quorvel-set CC=cc build/hero_set_u8.o
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0
     OR NOT out MATCHES "(^|\n)\\./quorvel-set --lint --stamp build/hero_set\\.stamp sprites/hero\\.a build\n"
     OR NOT out MATCHES "\ncc [^\n]*-c -o build/hero_set_u8\\.o build/hero_set_u8\\.c\n")
    message(FATAL_ERROR "Make does not run the GNU Make recipe of quorvel.1 as the page gives it:\n"
      "${snippet}\n${out}${err}")
  endif()
endif()
