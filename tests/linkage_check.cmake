# SPDX-License-Identifier: Zlib
# The programs are linked by the one rule of cmake/quorvelLinking.cmake,
# whatever else the build holds: a static one has no program interpreter;
# a dynamic one needs the C library only (and its loader); a shared one
# (linking a shared library) not the C++ runtime; and with HARDENED on
# both are PIE, bind-now and RELRO. A companion that links libraries of
# the system names them in its target property QUORVEL_LIBRARIES (sonames'
# stems, "libpng16|libgif"): those are allowed too.
# The programs named in LEAN, built without exceptions, carry none of the
# C++ exception runtime (std::filesystem and the like bring
# it): a dynamic program would then import its C-library functions, each
# one work for the loader at every start.
#   cmake -DREADELF=<readelf> -DNM=<nm> -DHARDENED=<on|off> -DLEAN=<name>|...
#         -DPROGRAMS=<static|dynamic|shared>:<libraries>:<path>;... -P linkage_check.cmake
set(failed 0)
foreach(entry IN LISTS PROGRAMS)
  string(REGEX REPLACE "^([a-z]*):.*" "\\1" linkage "${entry}")
  string(REGEX REPLACE "^[a-z]*:([^:]*):.*" "\\1" libraries "${entry}")
  string(REGEX REPLACE "^[a-z]*:[^:]*:" "" program "${entry}")
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND "${READELF}" -lW "${program}" OUTPUT_VARIABLE segments RESULT_VARIABLE status)
  execute_process(COMMAND "${READELF}" -dW "${program}" OUTPUT_VARIABLE dynamic)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${name}: readelf fails")
    set(failed 1)
    continue()
  endif()
  if(NM AND LEAN AND name MATCHES "^(${LEAN})$")
    execute_process(COMMAND "${NM}" "${program}" OUTPUT_VARIABLE symbols ERROR_QUIET)
    string(REGEX MATCH " (__cxa_throw|__gxx_personality_v0)\n" runtime "${symbols}")
    if(runtime)
      string(STRIP "${runtime}" runtime)
      message(SEND_ERROR "${name} carries the C++ exception runtime (${runtime})")
      set(failed 1)
    endif()
  endif()
  if(linkage STREQUAL "static")
    if(segments MATCHES "INTERP")
      message(SEND_ERROR "${name} is linked dynamically; the default build links it statically")
      set(failed 1)
    endif()
    continue()
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed "${dynamic}")
  foreach(n IN LISTS needed)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" n "${n}")
    if(linkage STREQUAL "dynamic" AND NOT n MATCHES "^(libc\\.so\\.[0-9]+|ld-linux.*\\.so\\.[0-9]+)$" AND
       NOT (libraries AND n MATCHES "^(${libraries})\\.so\\.[0-9]+$"))
      message(SEND_ERROR "${name} needs ${n}; it should need the C library only")
      set(failed 1)
    elseif(n MATCHES "^(libstdc\\+\\+|libgcc_s)")
      message(SEND_ERROR "${name} needs ${n}; the C++ runtime is linked in")
      set(failed 1)
    endif()
  endforeach()
  if(HARDENED AND NOT (dynamic MATCHES "FLAGS_1[^\n]*NOW" AND dynamic MATCHES "FLAGS_1[^\n]*PIE" AND segments MATCHES "GNU_RELRO"))
    message(SEND_ERROR "${name} is not hardened: PIE, bind-now and RELRO")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the programs are not linked as the rule says")
endif()
