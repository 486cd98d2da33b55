# SPDX-License-Identifier: Zlib
# How Quorvel's programs are linked: one rule for every program, whatever
# else the build holds (tests, benchmark).
#
# Starting a program should cost little more than starting a C program, and
# most of a small run is otherwise the dynamic loader. So by default
# (QUORVEL_STATIC=ON where the platform allows it) each program is linked
# statically, as the .tar.gz ships them. QUORVEL_STATIC=OFF links them as
# the system does, for distributions whose policy asks for it (the .deb):
# they then need the C library only (the C++ runtime and libgcc linked in,
# nothing else asked for that is not used) and are hardened: PIE, RELRO,
# bind-now, fortified calls and the stack protector.
#
# Tests that need a dynamic executable (valgrind's memcheck, faults injected
# with LD_PRELOAD) build a copy of their own (tests/CMakeLists.txt), so
# building them changes nothing here.
#
# Included before the targets are made (the hardening flags apply to the
# libraries the programs link); quorvel_link_programs() applies the rule to
# the programs once they all exist.

# GNU-style toolchains (also MinGW-w64); macOS links its C library
# dynamically only.
set(_quorvel_gnu OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE AND NOT MSVC)
  set(_quorvel_gnu ON)
endif()

# What the toolchain allows.
include(CheckCXXSourceCompiles)
set(_quorvel_probe "#include <cstdio>\nint main() { return std::puts(\"\"); }")
if(_quorvel_gnu AND NOT QUORVEL_SANITIZE AND NOT QUORVEL_FUZZ)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("${_quorvel_probe}" QUORVEL_LINKS_STATIC)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-libstdc++ -static-libgcc -Wl,--as-needed)
  check_cxx_source_compiles("${_quorvel_probe}" QUORVEL_LINKS_RUNTIME_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

# A build folder configured before this rule holds QUORVEL_STATIC=OFF as
# the old default of a build with tests: that value was never chosen.
get_property(_quorvel_static_help CACHE QUORVEL_STATIC PROPERTY HELPSTRING)
if(_quorvel_static_help STREQUAL "Link the quorvel executable statically (the tests need it dynamic)")
  unset(QUORVEL_STATIC CACHE)
  message(STATUS "Quorvel: the cached QUORVEL_STATIC=OFF was the old default of a build with tests; "
    "the programs are now linked by the one rule (-DQUORVEL_STATIC=OFF to keep them dynamic)")
endif()
option(QUORVEL_STATIC "Link the programs statically (ON where the platform allows it); OFF: dynamically, needing only the C library" ${QUORVEL_LINKS_STATIC})
option(QUORVEL_HARDENING "Harden the dynamically linked programs (PIE, RELRO, bind-now, fortify, stack protector)" ON)

set(_quorvel_link_static OFF)
if(QUORVEL_STATIC AND QUORVEL_LINKS_STATIC)
  set(_quorvel_link_static ON)
endif()

# The hardening of the dynamic variant, on everything the programs link.
# The static programs stay as they are: their figures are the fast path.
set(_quorvel_harden OFF)
if(_quorvel_gnu AND NOT WIN32 AND QUORVEL_HARDENING AND NOT _quorvel_link_static AND NOT QUORVEL_SANITIZE AND NOT QUORVEL_FUZZ)
  set(_quorvel_harden ON)
  # Calls into the C library straight through the table bind-now fills,
  # not through a stub each.
  add_compile_options(-fstack-protector-strong -fno-plt)
  # Fortified calls need the optimiser; a packager's own setting wins.
  if(NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_CPPFLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  endif()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  # The relocations of a position-independent program, packed: fewer for
  # the loader to apply at every start (binutils 2.38, glibc 2.36).
  set(CMAKE_REQUIRED_LINK_OPTIONS -pie -Wl,-z,pack-relative-relocs)
  check_cxx_source_compiles("${_quorvel_probe}" QUORVEL_LINKS_RELR)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  set(_quorvel_relr "")
  if(QUORVEL_LINKS_RELR)
    set(_quorvel_relr -Wl,-z,pack-relative-relocs)
  endif()
endif()

# _quorvel_links_shared(<target> <result>): whether <target> links, through
# the targets it links, a library that exists only as a shared object (a
# companion's libpng, say): such a program cannot be linked with -static.
function(_quorvel_links_shared target result)
  set(found OFF)
  set(queue ${target})
  set(seen "")
  while(queue AND NOT found)
    list(POP_FRONT queue t)
    if(NOT TARGET "${t}")
      if(t MATCHES "\\.so(\\.|$)")
        set(found ON)
      endif()
      continue()
    endif()
    get_target_property(real "${t}" ALIASED_TARGET)
    if(real)
      set(t "${real}")
    endif()
    if(DEFINED _seen_${t})
      continue()
    endif()
    set(_seen_${t} 1)
    get_target_property(type "${t}" TYPE)
    get_target_property(imported "${t}" IMPORTED)
    if(type STREQUAL "SHARED_LIBRARY")
      set(found ON)
    elseif(imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(configs "${t}" IMPORTED_CONFIGURATIONS)
      set(locations "")
      get_target_property(l "${t}" IMPORTED_LOCATION)
      list(APPEND locations "${l}")
      foreach(c IN LISTS configs)
        get_target_property(l "${t}" IMPORTED_LOCATION_${c})
        list(APPEND locations "${l}")
      endforeach()
      if(locations MATCHES "\\.so(\\.|;|$)")
        set(found ON)
      endif()
    endif()
    set(links "")
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(l "${t}" LINK_LIBRARIES)
      if(l)
        list(APPEND links ${l})
      endif()
    endif()
    get_target_property(l "${t}" INTERFACE_LINK_LIBRARIES)
    if(l)
      list(APPEND links ${l})
    endif()
    foreach(item IN LISTS links)
      # $<LINK_ONLY:x> and the like: the name inside.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(NOT item MATCHES "^\\$<|^-")
        list(APPEND queue "${item}")
      endif()
    endforeach()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# quorvel_link_programs(<target>...): the rule, on each program that exists
# in this build. Every program lands in the top of the build folder
# (build/release/quorvel-lint beside build/release/quorvel), where the
# README and the tutorial run them.
function(quorvel_link_programs)
  foreach(program IN LISTS ARGN)
    if(NOT TARGET ${program})
      continue()
    endif()
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
    if(NOT _quorvel_gnu OR QUORVEL_SANITIZE OR QUORVEL_FUZZ)
      continue()
    endif()
    # How it is linked, for the checks of the tests and the packages:
    # static; dynamic, needing the C library only; or shared, needing
    # shared libraries beside it.
    _quorvel_links_shared(${program} shared)
    set(static ${_quorvel_link_static})
    if(shared)
      set(static OFF)
      set_target_properties(${program} PROPERTIES QUORVEL_LINKAGE shared)
    elseif(static)
      set_target_properties(${program} PROPERTIES QUORVEL_LINKAGE static)
    else()
      set_target_properties(${program} PROPERTIES QUORVEL_LINKAGE dynamic)
    endif()
    if(static)
      target_link_options(${program} PRIVATE -static)
    elseif(QUORVEL_LINKS_RUNTIME_STATIC)
      target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed -Wl,--gc-sections)
    endif()
    if(_quorvel_harden)
      target_link_options(${program} PRIVATE -Wl,-z,relro -Wl,-z,now ${_quorvel_relr})
    endif()
  endforeach()
endfunction()
