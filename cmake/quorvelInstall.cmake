# SPDX-License-Identifier: Zlib
# What `cmake --install` puts under the prefix: the compiler, the build
# step and the lint beside it, their manual pages, the copyright notice
# (share/doc/quorvel), the reader, a CMake package
# (find_package(quorvel CONFIG): quorvel::quorvel, quorvel::set, quorvel::lint,
# quorvel::reader and quorvel_add_set) and a pkg-config file for the other
# build tools, and the editors' files (syntax, file type, the server's setup).
# The programs are those of QUORVEL_PROGRAMS (CMakeLists.txt) that this build
# has, each with its manual page doc/<program>.1 where there is one. The
# lists of what is installed are written beside, for the checks of the
# packages (.ci/package.sh): quorvel_programs.txt, a line a program
# (file name, exported target, linkage: static, dynamic or shared, see
# cmake/quorvelLinking.cmake), and quorvel_pages.txt.
set(_quorvel_installed_programs "")
set(_quorvel_installed_pages "")
foreach(program IN LISTS QUORVEL_PROGRAMS)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} EXPORT quorvelTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  get_target_property(name ${program} OUTPUT_NAME)
  if(NOT name)
    set(name ${program})
  endif()
  get_target_property(export_name ${program} EXPORT_NAME)
  if(NOT export_name)
    set(export_name ${program})
  endif()
  get_target_property(linkage ${program} QUORVEL_LINKAGE)
  if(NOT linkage)
    set(linkage unknown)
  endif()
  string(APPEND _quorvel_installed_programs "${name} quorvel::${export_name} ${linkage}\n")
  if(EXISTS ${PROJECT_SOURCE_DIR}/doc/${name}.1)
    install(FILES doc/${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    string(APPEND _quorvel_installed_pages "${name}.1\n")
  endif()
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/quorvel_programs.txt "${_quorvel_installed_programs}")
file(WRITE ${PROJECT_BINARY_DIR}/quorvel_pages.txt "${_quorvel_installed_pages}")
install(TARGETS quorvel_reader EXPORT quorvelTargets INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/quorvel/anim_set.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvel)
install(FILES doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Under share/: the package holds tools for the build machine and a header,
# nothing of the target's architecture, so a cross build for any target
# finds it in the same place.
set(QUORVEL_CMAKE_DIR ${CMAKE_INSTALL_DATADIR}/cmake/quorvel)
install(EXPORT quorvelTargets NAMESPACE quorvel:: DESTINATION ${QUORVEL_CMAKE_DIR})
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/quorvelConfig.cmake.in ${PROJECT_BINARY_DIR}/quorvelConfig.cmake
  INSTALL_DESTINATION ${QUORVEL_CMAKE_DIR})
# The tools run on the build machine, so a game built for a 32-bit device
# takes the same package as one built for the build machine.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quorvelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/quorvelConfig.cmake ${PROJECT_BINARY_DIR}/quorvelConfigVersion.cmake
  cmake/quorvelAddSet.cmake DESTINATION ${QUORVEL_CMAKE_DIR})

# quorvel.pc: its paths are those of the prefix given at install time
# (cmake --install --prefix, or a package's), so it is written then. It
# sits in share/pkgconfig: pkg-config searches there by default, and
# `pkg-config --define-prefix` relocates it from there.
set(PC_PREFIX "@PC_PREFIX@")
set(PC_BINDIR "@PC_BINDIR@")
set(PC_INCLUDEDIR "@PC_INCLUDEDIR@")
configure_file(cmake/quorvel.pc.in ${PROJECT_BINARY_DIR}/quorvel.pc.in @ONLY)
install(CODE "
  set(PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(PC_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  foreach(dir PC_BINDIR PC_INCLUDEDIR)
    if(NOT IS_ABSOLUTE \"\${\${dir}}\")
      set(\${dir} \"\\\${prefix}/\${\${dir}}\")
    endif()
  endforeach()
  configure_file(\"${PROJECT_BINARY_DIR}/quorvel.pc.in\" \"${PROJECT_BINARY_DIR}/quorvel.pc\" @ONLY)
" ALL_COMPONENTS)
install(FILES ${PROJECT_BINARY_DIR}/quorvel.pc DESTINATION ${CMAKE_INSTALL_DATADIR}/pkgconfig)

# The editors' files: Vim's and Neovim's syntax, detection and settings
# where those editors look by themselves under /usr and /usr/local
# (share/vim/vimfiles, share/nvim/site), Emacs's mode in share/emacs/site-lisp,
# and for the others the TextMate grammar and Helix's languages.toml in
# share/quorvel/editors; editors.md, beside the copyright, says how each is
# set up.
foreach(editor_dir ${CMAKE_INSTALL_DATADIR}/vim/vimfiles ${CMAKE_INSTALL_DATADIR}/nvim/site)
  foreach(kind ftdetect ftplugin syntax)
    install(FILES editors/vim/${kind}/quorvel.vim DESTINATION ${editor_dir}/${kind})
  endforeach()
endforeach()
install(FILES editors/emacs/quorvel-mode.el DESTINATION ${CMAKE_INSTALL_DATADIR}/emacs/site-lisp)
install(FILES editors/textmate/quorvel.tmLanguage.json DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/editors/textmate)
install(FILES editors/helix/languages.toml DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/editors/helix)
install(FILES doc/editors.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
