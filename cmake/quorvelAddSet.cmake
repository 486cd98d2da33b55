# quorvel_add_set(<target> [LINT | LINT_WERROR] <file.a>...)
#
# Compiles each animation set description into C and adds it to <target>.
# For sprites/walker.a, quorvel-set writes into
# <target>_quorvel/sprites/ in the build tree:
#
#   walker_set.c     the compiler's text (not compiled by itself)
#   walker_set.h     declares the array and its size, for C and C++
#   walker_set_u8.c  compiled into <target>: the text with the type u8 it
#                    needs, and the size
#
# That folder is on the target's include path, so its code writes
#
#   #include "walker_set.h"  /* walker_set[], walker_set_size */
#
# (or "sprites/walker_set.h": the folder above is there too, for two
# descriptions with the same file name in different folders). The set is
# regenerated when the description or quorvel-set changes, and its files are
# replaced only when their text changed. A description with an error fails
# the build with the compiler's messages and leaves none of its files.
#
# The description's path is passed relative to the current source
# directory, so the generated text is the same in every build folder.
#
# LINT runs quorvel-lint's checks on each description in the same step (no
# process of its own) and shows its warnings in the build log, as
#   /path/to/sprites/walker.a:31:8: warning: MESSAGE [CHECK]
# the set is built all the same. LINT_WERROR makes a warning fail the build
# as an error in the description does: the warnings are shown and none of
# the set's files is left. The keywords apply to every description of the
# call and may stand anywhere after <target>.
#
# PREVIEW also runs quorvel-preview in the same step, into
# <target>_quorvel/sprites/walker_preview/ (the GIFs, the contact sheet and
# index.html); SHEET file gives it the pictures (a .png grid, or a .json
# sprite sheet beside its PNG) and PREVIEW_OPTIONS more of its options
# (e.g. --scale 4; they run to the next keyword, so put them last).
# Without PREVIEW nothing more runs.

function(quorvel_add_set target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LINT;LINT_WERROR;PREVIEW" "SHEET" "PREVIEW_OPTIONS")
  if(NOT arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quorvel_add_set: usage: quorvel_add_set(<target> [LINT | LINT_WERROR] <file.a>...)")
  endif()
  if(arg_LINT AND arg_LINT_WERROR)
    message(FATAL_ERROR "quorvel_add_set: LINT or LINT_WERROR, not both")
  endif()
  set(lint "")
  if(arg_LINT_WERROR)
    set(lint --lint-werror)
  elseif(arg_LINT)
    set(lint --lint)
  endif()
  set(preview_sheet "")
  if(arg_SHEET OR arg_PREVIEW_OPTIONS)
    if(NOT arg_PREVIEW)
      message(FATAL_ERROR "quorvel_add_set: SHEET and PREVIEW_OPTIONS go with PREVIEW")
    endif()
  endif()
  if(arg_PREVIEW)
    if(NOT TARGET quorvel::preview)
      message(FATAL_ERROR "quorvel_add_set: PREVIEW needs quorvel::preview, which this Quorvel lacks "
        "(it is built with -DQUORVEL_PREVIEW=ON, from libpng and giflib)")
    endif()
    if(arg_SHEET)
      get_filename_component(sheet_path "${arg_SHEET}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      if(sheet_path MATCHES "\\.[jJ][sS][oO][nN]$")
        set(preview_sheet --atlas "${sheet_path}")
      else()
        set(preview_sheet --sheet "${sheet_path}")
      endif()
    endif()
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "quorvel_add_set: no target named ${target}")
  endif()
  if(NOT TARGET quorvel::set)
    message(FATAL_ERROR "quorvel_add_set: no quorvel::set; use find_package(quorvel CONFIG) "
      "or add Quorvel's source folder with add_subdirectory first")
  endif()
  # The wrapper is C, and also compiles as C++ for a game without C.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if("C" IN_LIST languages)
    set(language C)
  elseif("CXX" IN_LIST languages)
    set(language CXX)
  else()
    message(FATAL_ERROR "quorvel_add_set: the generated sets are C; enable C or CXX, e.g. project(... LANGUAGES C)")
  endif()

  # The Makefile generators print a rule's comment with a CMake process of
  # its own, a hundred times the cost of the step; quorvel-set names the
  # description in its own messages.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(say_comment 0)
  else()
    set(say_comment 1)
  endif()

  # A quorvel-set built in this build for another system runs through the
  # emulator the build gives for it.
  set(run "")
  get_target_property(imported quorvel::set IMPORTED)
  if(CMAKE_CROSSCOMPILING AND NOT imported)
    set(run ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()

  set(out_root "${CMAKE_CURRENT_BINARY_DIR}/${target}_quorvel")
  get_property(done TARGET "${target}" PROPERTY QUORVEL_SETS)
  set(include_dirs "${out_root}")
  foreach(description IN LISTS arg_UNPARSED_ARGUMENTS)
    get_filename_component(path "${description}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(path IN_LIST done)
      continue()
    endif()
    list(APPEND done "${path}")
    get_filename_component(name "${path}" NAME_WLE)
    file(RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}" "${path}")
    # The output folder mirrors the description's folder, ".." as "__".
    get_filename_component(folder "${relative}" DIRECTORY)
    set(sub "")
    if(NOT folder STREQUAL "")
      string(REPLACE ":" "_" folder "${folder}")
      string(REPLACE "/" ";" parts "${folder}")
      foreach(part IN LISTS parts)
        if(part STREQUAL "..")
          set(part "__")
        endif()
        if(NOT part STREQUAL "")
          string(APPEND sub "/${part}")
        endif()
      endforeach()
    endif()
    set(out_dir "${out_root}${sub}")
    list(APPEND include_dirs "${out_dir}")
    set(generated "${out_dir}/${name}_set.c")
    set(header "${out_dir}/${name}_set.h")
    set(wrapper "${out_dir}/${name}_set_u8.c")
    set(stamp "${out_dir}/${name}_set.stamp")
    if(say_comment)
      set(comment "Quorvel: ${relative} -> ${name}_set.c")
    else()
      set(comment "")
    endif()
    # The previews, on request, in the same step: their own stamp, removed
    # when they fail, makes the step run again.
    set(preview_stamp "")
    set(preview_command "")
    set(preview_depends "")
    if(arg_PREVIEW)
      set(preview_stamp "${out_dir}/${name}_preview.stamp")
      set(preview_command COMMAND ${run} "$<TARGET_FILE:quorvel::preview>" --stamp "${preview_stamp}"
        --out "${out_dir}/${name}_preview" ${preview_sheet} ${arg_PREVIEW_OPTIONS} "${path}")
      set(preview_depends "$<TARGET_FILE:quorvel::preview>")
      if(arg_SHEET)
        list(APPEND preview_depends "${sheet_path}")
      endif()
    endif()
    # The stamp is the rule's output: the files keep their times when their
    # text does not change, so that nothing is compiled again.
    add_custom_command(
      OUTPUT "${stamp}" ${preview_stamp}
      BYPRODUCTS "${generated}" "${header}" "${wrapper}"
      COMMAND ${run} "$<TARGET_FILE:quorvel::set>" -C "${CMAKE_CURRENT_SOURCE_DIR}" --stamp "${stamp}" ${lint}
              "${relative}" "${out_dir}"
      ${preview_command}
      DEPENDS "${path}" "$<TARGET_FILE:quorvel::set>" ${preview_depends}
      COMMENT "${comment}"
      VERBATIM)
    set_source_files_properties("${generated}" "${header}" PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
    set_source_files_properties("${wrapper}" PROPERTIES LANGUAGE ${language} GENERATED ON
      OBJECT_DEPENDS "${generated};${header}")
    target_sources("${target}" PRIVATE "${stamp}" ${preview_stamp} "${generated}" "${header}" "${wrapper}")
  endforeach()
  set_property(TARGET "${target}" PROPERTY QUORVEL_SETS "${done}")
  list(REMOVE_DUPLICATES include_dirs)
  target_include_directories("${target}" PRIVATE ${include_dirs})
endfunction()
