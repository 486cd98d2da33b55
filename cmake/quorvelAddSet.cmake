# quorvel_add_set(<target> <file.a>...)
#
# Compiles each animation set description into C and adds it to <target>:
# walker.a becomes walker_set.c in the build tree, regenerated when the
# description or Quorvel changes, and compiled as C together with a small
# wrapper that defines u8 for it. The target's code then declares
#
#   extern const u8 walker_set[];               /* <Symbol>_set */
#   extern const unsigned long walker_set_size; /* its size in bytes */
#
# The description's path is passed relative to the current source
# directory, so the generated file is the same in every build folder.

set(_quorvel_generate_script "${CMAKE_CURRENT_LIST_DIR}/quorvel_generate.cmake")

function(quorvel_add_set target)
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "quorvel_add_set: no target named ${target}")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    message(FATAL_ERROR "quorvel_add_set: the generated sets are C; enable it, e.g. project(... LANGUAGES C CXX)")
  endif()
  if(ARGC LESS 2)
    message(FATAL_ERROR "quorvel_add_set: usage: quorvel_add_set(<target> <file.a>...)")
  endif()
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_quorvel")
  foreach(description IN LISTS ARGN)
    get_filename_component(path "${description}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(name "${path}" NAME_WLE)
    file(RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}" "${path}")
    set(generated "${out_dir}/${name}_set.c")
    set(wrapper "${out_dir}/${name}_set_u8.c")
    set(stamp "${out_dir}/${name}_set.stamp")
    add_custom_command(
      OUTPUT "${stamp}"
      BYPRODUCTS "${generated}" "${wrapper}"
      COMMAND "${CMAKE_COMMAND}" "-DQUORVEL=$<TARGET_FILE:quorvel::quorvel>" "-DINPUT=${relative}"
              "-DOUTPUT_DIR=${out_dir}" "-DNAME=${name}" -P "${_quorvel_generate_script}"
      COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
      DEPENDS "${path}" "$<TARGET_FILE:quorvel::quorvel>" "${_quorvel_generate_script}"
      WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
      COMMENT "Quorvel: ${relative} -> ${name}_set.c"
      VERBATIM)
    set_source_files_properties("${generated}" PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
    set_source_files_properties("${wrapper}" PROPERTIES LANGUAGE C GENERATED ON OBJECT_DEPENDS "${generated}")
    target_sources("${target}" PRIVATE "${stamp}" "${generated}" "${wrapper}")
  endforeach()
endfunction()
