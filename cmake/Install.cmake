# Installation: the programs, their manual pages, the README, and the record layout as a
# static library with a CMake package (Brindovar::config). The Debian packages are built
# from these rules (debian/), and `cmake --install` uses them on other systems.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Every program has a manual page man/<program>.1; brindcfg also has a bash completion.
set(brind_programs cfgedit cfgconvert)
if(TARGET brindcfg)
  list(APPEND brind_programs brindcfg)
endif()
install(TARGETS ${brind_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET brindcfg)
  install(FILES ${PROJECT_SOURCE_DIR}/brindcfg/brindcfg.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME brindcfg)
endif()

# Manual pages are installed compressed, as man(1) and Debian expect them: one in section 1
# for every program, and brind.cfg(5), the file they share.
set(brind_man_pages)
set(brind_pages)
foreach(program IN LISTS brind_programs)
  list(APPEND brind_pages ${program}.1)
endforeach()
list(APPEND brind_pages brind.cfg.5)
foreach(page IN LISTS brind_pages)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set(packed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  string(REGEX REPLACE ".*\\." "" section ${page})
  add_custom_command(
    OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" gzip ${source} ${packed}
    DEPENDS ${source}
    COMMENT "Compressing manual page ${page}"
    VERBATIM)
  list(APPEND brind_man_pages ${packed})
  install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(brind_man ALL DEPENDS ${brind_man_pages})

# The README for an installed system (the one at the top of the source tree is for working
# on it).
install(FILES ${PROJECT_SOURCE_DIR}/docs/README.installed.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME README.md)

# The record layout for other programs: <brindovar/record.h>, libbrind_config.a,
# and find_package(Brindovar) giving the target Brindovar::config.
set(brind_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Brindovar)
set_target_properties(brind_config PROPERTIES EXPORT_NAME config)
install(TARGETS brind_config EXPORT BrindovarTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/config/record.h ${PROJECT_SOURCE_DIR}/config/short_string.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brindovar)
install(EXPORT BrindovarTargets NAMESPACE Brindovar:: DESTINATION ${brind_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/BrindovarConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/BrindovarConfig.cmake
                              INSTALL_DESTINATION ${brind_cmake_dir})
# The record layout changes only with the major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/BrindovarConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/BrindovarConfig.cmake
              ${PROJECT_BINARY_DIR}/BrindovarConfigVersion.cmake
        DESTINATION ${brind_cmake_dir})
