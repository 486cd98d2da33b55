# SPDX-License-Identifier: Zlib
# quorvel_add_set(<target> [LINT | LINT_WERROR] <file.a>...)
#
# Compiles each animation set description into C and adds it to <target>.
# For sprites/walker.a, quorvel-set writes into
# <target>_quorvel/sprites/ in the build tree:
#
#   walker_set.c     the compiler's text (not compiled by itself)
#   walker_set.h     declares the array and its size, for C and C++
#   walker_set_u8.c  compiled into <target>: the same text with the type
#                    u8 it needs, and the size (as C++ in a game without C)
#
# That folder is on the target's include path, so its code writes
#
#   #include "walker_set.h"  /* walker_set[], walker_set_size */
#
# or "sprites/walker_set.h": <target>_quorvel is there too, so that two
# descriptions with the same file name in different folders are told
# apart ("a/hero_set.h", "b/hero_set.h"). The set is regenerated when the
# description or quorvel-set changes, and its files are replaced only when
# their text changed. A description with an error fails the build with the
# compiler's messages and leaves none of its files. Two sets of one target
# with the same Symbol fail the build once both are generated, with a
# message naming both descriptions, before the linker would find the
# duplicate (under Ninja the sets compile meanwhile; the check is the
# object library <target>_quorvel_checked, whose object the target takes).
# The check is one quorvel-set --check-symbols for all the target's sets
# of a directory, reading each header (or stamp) once.
#
# The description's path is passed relative to the current source
# directory, so the generated text is the same in every build folder.
#
# A sprite sheet's JSON from a pixel-art editor may stand in place of a
# description (sprites/moth.json gives moth_set.c ...): the step imports it
# as quorvel-import does with its defaults (60 ticks a second, 8 bits per
# pixel, the slices "origin" and "box"), then compiles it, in the same
# process. Import with quorvel-import yourself for other options.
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
# (e.g. --scale 4; they run to the next keyword, so put them last). A
# sprite sheet's JSON is previewed as it is compiled, imported in process,
# with its own pictures unless SHEET gives others.
# Without PREVIEW nothing more runs.
#
# PICTURES also converts the sheet's pictures for the device with
# quorvel-pictures, into <target>_quorvel/sprites/walker_pictures.c
# (compiled into <target>) and walker_pictures.h (walker_pictures[],
# walker_palette[] and their sizes). For a sheet's JSON (sprites/moth.json)
# it also writes the description, moth.a beside them, whose frames index
# the pictures as stored (identical frames once); the set is compiled from
# it. A description of one's own takes SHEET (a .png grid of its
# PictureSizePixels, or a .json) and is checked against it. BPP n gives the
# depth (1, 2, 4, 8 or 16; default 8), PICTURE_OPTIONS more of its options
# (e.g. --tiles 8x8 --palette rgb565; they run to the next keyword, so put
# them last; the defaults are rows and the first pixel in the low bits).
# The pictures are made again when the sheet's
# JSON, its PNG (the one meta.image names, followed without configuring
# again) or quorvel-pictures changed, and only then; so is the preview.
#
# PICTURES with PREVIEW previews what the device will show: quorvel-preview
# --device converts the pictures with BPP and PICTURE_OPTIONS as
# quorvel-pictures does and draws them decoded back, so the reduced
# colours, the transparency and the tile order are the game's.
# PICTURE_OPTIONS are then the conversion's only (--order, --tiles,
# --palette, --transparent, --alpha-threshold, --quantize, --no-dedup)
# and --sprite, which both programs take.
#
# One sprite of a packed sheet: its description (quorvel-import --sprite
# or --each-sprite wrote it) with SHEET the packed sheet's JSON and
# PICTURE_OPTIONS --sprite NAME:
#   quorvel_add_set(game Bat.a PICTURES SHEET actors.json PICTURE_OPTIONS --sprite Bat PREVIEW)
#
# Configuring costs about what one add_custom_command per set costs: no
# search in lists that grow with the sets, each file named once. So does
# a build with nothing to do under Ninja, where the rule names only the
# wrapper: the target's own sources (those it has when the directory's
# CMakeLists.txt ends) are compiled again when a header they may include
# changed, through one file per target and directory that changes with
# the arrays' names.

# The steps' depfiles name their outputs as the programs were given them
# (absolute paths): CMake must match them to its own names under Ninja,
# whatever CMake the game asks for. The function keeps the policy it was
# defined under.
cmake_policy(SET CMP0116 NEW)

function(quorvel_add_set target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LINT;LINT_WERROR;PREVIEW;PICTURES" "SHEET;BPP" "PREVIEW_OPTIONS;PICTURE_OPTIONS")
  if(NOT arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quorvel_add_set: usage: quorvel_add_set(<target> [LINT | LINT_WERROR] "
      "[PICTURES [BPP n] [PICTURE_OPTIONS options...]] <file.a | sheet.json>...)")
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
  if(arg_PREVIEW_OPTIONS AND NOT arg_PREVIEW)
    message(FATAL_ERROR "quorvel_add_set: PREVIEW_OPTIONS go with PREVIEW")
  endif()
  if(arg_SHEET AND NOT arg_PREVIEW AND NOT arg_PICTURES)
    message(FATAL_ERROR "quorvel_add_set: SHEET goes with PREVIEW or PICTURES")
  endif()
  if((arg_BPP OR arg_PICTURE_OPTIONS) AND NOT arg_PICTURES)
    message(FATAL_ERROR "quorvel_add_set: BPP and PICTURE_OPTIONS go with PICTURES")
  endif()
  set(pictures_depth "")
  if(arg_PICTURES)
    if(NOT TARGET quorvel::pictures)
      message(FATAL_ERROR "quorvel_add_set: PICTURES needs quorvel::pictures, which this Quorvel lacks "
        "(it is built with libpng: libpng-dev)")
    endif()
    if(arg_BPP)
      if(NOT arg_BPP MATCHES "^(1|2|4|8|16)$")
        message(FATAL_ERROR "quorvel_add_set: BPP ${arg_BPP}: the pictures are 1, 2, 4, 8 or 16 bits a pixel")
      endif()
      set(pictures_depth --bpp ${arg_BPP})
    endif()
  endif()
  if(arg_SHEET)
    cmake_path(ABSOLUTE_PATH arg_SHEET BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE sheet_path)
  endif()
  if(arg_PREVIEW)
    if(NOT TARGET quorvel::preview)
      message(FATAL_ERROR "quorvel_add_set: PREVIEW needs quorvel::preview, which this Quorvel lacks "
        "(it is built with -DQUORVEL_PREVIEW=ON, from libpng and giflib)")
    endif()
    if(arg_SHEET)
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
  # The wrapper is C, and compiles as C++ too, for a game without C. What
  # counts is what this directory has enabled (a subproject's languages
  # are not the game's).
  if(DEFINED CMAKE_C_COMPILE_OBJECT)
    set(as_cxx OFF)
  elseif(DEFINED CMAKE_CXX_COMPILE_OBJECT)
    set(as_cxx ON)
  else()
    message(FATAL_ERROR "quorvel_add_set: the generated sets are C; enable C or CXX, e.g. project(... LANGUAGES C)")
  endif()

  # The Makefile generators print a rule's comment with a CMake process of
  # its own, a hundred times the cost of the step; quorvel-set names the
  # description in its own messages.
  set(say_comment ON)
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(say_comment OFF)
  endif()

  # The rule's output: under Ninja the wrapper itself, as Ninja remembers a
  # run that left its outputs as they were (restat); Make compares times
  # only, so there a stamp, written at every run, is the output, and the
  # three files are its byproducts. Ninja checks every name it is given at
  # every build, each twice (the generator adds every output's absolute
  # path), so there the rule names the wrapper alone: it holds the text
  # itself, so it changes whenever the text or the header does. The header
  # changes only with the array's name; the symbol check keeps the names
  # of the target's arrays in a file replaced only when one of them
  # changed, and the target's own sources depend on it. `clean` removes
  # the text and the header all the same.
  set(ninja OFF)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(ninja ON)
  endif()

  # A quorvel-set built in this build for another system runs through the
  # emulator the build gives for it.
  set(run "")
  get_target_property(imported quorvel::set IMPORTED)
  if(CMAKE_CROSSCOMPILING AND NOT imported)
    set(run ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()

  set(source_dir "${CMAKE_CURRENT_SOURCE_DIR}")
  set(out_root "${CMAKE_CURRENT_BINARY_DIR}/${target}_quorvel")
  set(include_dirs "${out_root}")
  set(outputs "")
  set(unlisted "")
  set(checked "")
  foreach(description IN LISTS arg_UNPARSED_ARGUMENTS)
    cmake_path(ABSOLUTE_PATH description BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    # Each description once per target, over all calls: a marker per path.
    get_property(seen TARGET "${target}" PROPERTY "QUORVEL_SET ${path}" SET)
    if(seen)
      continue()
    endif()
    set_property(TARGET "${target}" PROPERTY "QUORVEL_SET ${path}" 1)

    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE relative)
    cmake_path(GET relative STEM LAST_ONLY name)
    cmake_path(GET relative PARENT_PATH folder)
    # The output folder mirrors the description's folder, ".." as "__".
    if(folder STREQUAL "")
      set(out_dir "${out_root}")
    else()
      if(folder MATCHES "\\.\\.|:")
        string(REPLACE ":" "_" folder "${folder}")
        set(parts "")
        string(REPLACE "/" ";" folder "${folder}")
        foreach(part IN LISTS folder)
          if(part STREQUAL "..")
            set(part "__")
          endif()
          list(APPEND parts "${part}")
        endforeach()
        list(JOIN parts "/" folder)
      endif()
      set(out_dir "${out_root}/${folder}")
      if(NOT DEFINED "_dir ${out_dir}")
        set("_dir ${out_dir}" 1)
        list(APPEND include_dirs "${out_dir}")
      endif()
    endif()
    set(base "${out_dir}/${name}")
    # Under Ninja the check reads the header: no stamp to write.
    set(stamp --stamp "${base}_set.stamp")
    set(check_file "${base}_set.stamp")
    if(ninja)
      set(stamp "")
      set(check_file "${base}_set.h")
    endif()
    set(comment "")
    if(say_comment)
      set(comment "Quorvel: ${relative} -> ${name}_set.c")
    endif()
    # The files keep their times when their text does not change, so that
    # nothing is compiled again. The stamp holds the set's array name, for
    # the symbol check.
    if(ninja)
      set(output "${base}_set_u8.c")
      set(byproducts "")
      list(APPEND unlisted "${base}_set.c" "${base}_set.h")
    else()
      set(output "${base}_set.stamp")
      set(byproducts "${base}_set.c" "${base}_set.h" "${base}_set_u8.c")
    endif()
    # The previews, on request, in the same step: their own stamp, removed
    # when they fail, makes the step run again (the first output, as the
    # Makefile generators check only that one).
    set(preview_stamp "")
    set(preview_command "")
    set(preview_depends "")
    set(preview_depfile "")
    if(arg_PREVIEW)
      set(preview_stamp "${base}_preview.stamp")
      # With PICTURES, the pictures as the device shows them: converted with
      # the same depth and options, then decoded back.
      set(preview_device "")
      if(arg_PICTURES)
        set(preview_device --device ${pictures_depth} ${arg_PICTURE_OPTIONS})
      endif()
      set(preview_command COMMAND ${run} "$<TARGET_FILE:quorvel::preview>" --stamp "${preview_stamp}"
        --depfile "${base}_preview.d" --out "${base}_preview" ${preview_sheet} ${preview_device} ${arg_PREVIEW_OPTIONS} "${path}")
      set(preview_depends "$<TARGET_FILE:quorvel::preview>")
      if(arg_SHEET)
        list(APPEND preview_depends "${sheet_path}")
      endif()
      # The files it read (a JSON's picture is the one its meta.image names
      # at build time), for the next build to follow.
      set(preview_depfile DEPFILE "${base}_preview.d")
    endif()
    # The pictures, on request, in a step of their own before the set's:
    # from a sheet's JSON, quorvel-pictures also writes the description
    # whose frames index them (NAME.a beside them), which the set is then
    # compiled from; a description of one's own is checked against its
    # SHEET. The step runs when the JSON, the PNG its meta.image named at
    # the last run (quorvel-pictures writes the files it read into a
    # depfile) or quorvel-pictures changed, and only then; its files keep
    # their times when their text is the same.
    set(set_dir "${source_dir}")
    set(set_input "${relative}")
    set(set_depends "${path}")
    if(arg_PICTURES)
      # Relative to the source folder, where it runs: the texts and the
      # messages name the files as the game's sources do.
      set(picture_sheet "${relative}")
      set(picture_args "")
      set(picture_args_depends "")
      if(NOT path MATCHES "\\.[jJ][sS][oO][nN]$")
        if(NOT arg_SHEET)
          message(FATAL_ERROR "quorvel_add_set: PICTURES with the description ${relative} needs SHEET, "
            "the PNG grid or the JSON of its pictures")
        endif()
        cmake_path(RELATIVE_PATH sheet_path BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE picture_sheet)
        set(picture_args --check "${relative}")
        set(picture_args_depends "${path}")
      endif()
      cmake_path(ABSOLUTE_PATH picture_sheet BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE picture_sheet_path)
      set(picture_inputs "${picture_sheet_path}")
      if(picture_sheet MATCHES "\\.[jJ][sS][oO][nN]$")
        if(NOT picture_args)
          set(picture_args --description "${base}.a")
          set(set_dir "${out_dir}")
          set(set_input "${name}.a")
          set(set_depends "${base}.a")
        endif()
      endif()
      set(picture_files "${base}_pictures.c" "${base}_pictures.h")
      if(set_input STREQUAL "${name}.a" AND set_dir STREQUAL out_dir)
        list(APPEND picture_files "${base}.a")
      endif()
      set(picture_stamp "")
      set(picture_output ${picture_files})
      set(picture_byproducts "")
      if(NOT ninja)
        set(picture_stamp --stamp "${base}_pictures.stamp")
        set(picture_output "${base}_pictures.stamp")
        set(picture_byproducts ${picture_files})
        set(set_depends "${base}_pictures.stamp")
      endif()
      set(picture_comment "")
      if(say_comment)
        set(picture_comment "Quorvel: ${relative} -> ${name}_pictures.c")
      endif()
      add_custom_command(
        OUTPUT ${picture_output}
        BYPRODUCTS ${picture_byproducts}
        COMMAND ${run} "$<TARGET_FILE:quorvel::pictures>" ${pictures_depth} ${arg_PICTURE_OPTIONS} ${picture_args}
                ${picture_stamp} --depfile "${base}_pictures.d" -o "${out_dir}" "${picture_sheet}"
        DEPENDS ${picture_inputs} "$<TARGET_FILE:quorvel::pictures>" ${picture_args_depends}
        DEPFILE "${base}_pictures.d"
        WORKING_DIRECTORY "${source_dir}"
        COMMENT "${picture_comment}"
        VERBATIM)
      if(as_cxx)
        set_source_files_properties("${base}_pictures.c" PROPERTIES LANGUAGE CXX)
      endif()
      target_sources("${target}" PRIVATE "${base}_pictures.c")
      if(NOT ninja)
        set_source_files_properties("${base}_pictures.c" PROPERTIES OBJECT_DEPENDS "${base}_pictures.stamp")
      endif()
    endif()
    add_custom_command(
      OUTPUT ${preview_stamp} "${output}"
      BYPRODUCTS ${byproducts}
      COMMAND ${run} "$<TARGET_FILE:quorvel::set>" -C "${set_dir}" ${stamp} ${lint}
              "${set_input}" "${out_dir}"
      ${preview_command}
      DEPENDS ${set_depends} "$<TARGET_FILE:quorvel::set>" ${preview_depends}
      ${preview_depfile}
      COMMENT "${comment}"
      VERBATIM)
    if(as_cxx)
      set_source_files_properties("${base}_set_u8.c" PROPERTIES LANGUAGE CXX)
    endif()
    # Only the wrapper is compiled; it holds the text and includes the
    # header, which changes only with the text.
    target_sources("${target}" PRIVATE "${base}_set_u8.c")
    list(APPEND outputs "${output}")
    string(APPEND checked "${check_file}\n${path}\n")
  endforeach()
  target_include_directories("${target}" PRIVATE ${include_dirs})
  if(unlisted)
    set_property(TARGET "${target}" APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${unlisted})
  endif()
  if(outputs)
    _quorvel_symbol_check("${target}" "${out_root}" "${outputs}" "${checked}" ${as_cxx})
  endif()
endfunction()

# The symbol check of <target>'s sets in this directory: one step after
# all of them (<outputs>, their rules' outputs). Under Ninja it is off the
# path of the compiles: a small object of its own waits for it, and the
# target's archive or link waits for that object, so the wrappers compile
# while it runs (a step among the target's own sources would hold up
# every compile of the target). Elsewhere it comes before anything of the
# target is compiled. Its list is written once, when the directory is done.
function(_quorvel_symbol_check target out_root outputs checked as_cxx)
  set(check "${out_root}/symbols.check")
  set(names "")
  set(names_option "")
  set(ninja OFF)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(ninja ON)
    set(names "${out_root}/symbols.names")
    set(names_option --names "${names}")
  endif()
  # quorvel-set as the sets' steps run it (through the build's emulator
  # when it is built here for another system).
  set(run "")
  get_target_property(imported quorvel::set IMPORTED)
  if(CMAKE_CROSSCOMPILING AND NOT imported)
    set(run ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  get_property(started DIRECTORY PROPERTY "QUORVEL_CHECK ${target}" SET)
  set_property(DIRECTORY APPEND_STRING PROPERTY "QUORVEL_CHECK ${target}" "${checked}")
  if(started)
    add_custom_command(OUTPUT "${check}" APPEND DEPENDS ${outputs})
    return()
  endif()
  add_custom_command(
    OUTPUT "${check}"
    BYPRODUCTS ${names}
    COMMAND ${run} "$<TARGET_FILE:quorvel::set>" --check-symbols "${out_root}/symbols.list" ${names_option} "${check}"
    DEPENDS ${outputs} "${out_root}/symbols.list" "$<TARGET_FILE:quorvel::set>"
    COMMENT "Quorvel: the Symbols of ${target}'s sets"
    VERBATIM)
  get_target_property(type "${target}" TYPE)
  if(ninja AND NOT type STREQUAL "OBJECT_LIBRARY")
    # The step belongs to a small object library of its own, whose object
    # the target archives or links as a file: a dependency between the
    # targets would order the target's compiles after the step.
    set(checked_source "${out_root}/symbols_checked.c")
    file(CONFIGURE OUTPUT "${checked_source}" CONTENT
      "/* Written by quorvel_add_set: compiled once the Symbols of the sets are checked. */\ntypedef int quorvel_symbols_checked;\n")
    set(checked "${target}_quorvel_checked")
    add_library("${checked}" OBJECT "${checked_source}" "${check}")
    set(language C)
    if(as_cxx)
      set(language CXX)
      set_source_files_properties("${checked_source}" PROPERTIES LANGUAGE CXX)
    endif()
    cmake_path(RELATIVE_PATH checked_source BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" OUTPUT_VARIABLE relative)
    set(object "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${checked}.dir/${relative}${CMAKE_${language}_OUTPUT_EXTENSION}")
    set_source_files_properties("${object}" PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
    target_sources("${target}" PRIVATE "${object}")
  else()
    target_sources("${target}" PRIVATE "${check}")
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _quorvel_write_symbol_list [[${target}]] [[${out_root}]] [[${names}]])")
endfunction()

function(_quorvel_write_symbol_list target out_root names)
  get_property(checked DIRECTORY PROPERTY "QUORVEL_CHECK ${target}")
  # Written at generate time, and only when it changed.
  file(GENERATE OUTPUT "${out_root}/symbols.list" CONTENT "${checked}")
  if(names STREQUAL "")
    return()
  endif()
  # The target's own sources, as the directory leaves them, are compiled
  # again when an array's name, and so a header they may include, changed.
  get_target_property(sources "${target}" SOURCES)
  get_target_property(dir "${target}" SOURCE_DIR)
  string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" generated "${out_root}/")
  list(FILTER sources EXCLUDE REGEX "^(${generated}|\\$<)")
  set(own "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}")
    list(APPEND own "${source}")
  endforeach()
  if(own)
    set_property(SOURCE ${own} TARGET_DIRECTORY "${target}" APPEND PROPERTY OBJECT_DEPENDS "${names}")
  endif()
endfunction()
