# Installation and packaging: the two programs, their manual pages, the README,
# and the record layout as a static library with a CMake package (Brindovar::config).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS cfgedit cfgconvert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are installed compressed, as man(1) and Debian expect them.
set(brind_man_pages)
foreach(page cfgedit.1 cfgconvert.1)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set(packed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" gzip ${source} ${packed}
    DEPENDS ${source}
    COMMENT "Compressing manual page ${page}"
    VERBATIM)
  list(APPEND brind_man_pages ${packed})
endforeach()
add_custom_target(brind_man ALL DEPENDS ${brind_man_pages})
install(FILES ${brind_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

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

# cpack -G DEB: the Debian package "brindovar".
set(BRIND_PACKAGE_MAINTAINER "Brindovar maintainers <maintainers@brindovar.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME brindovar)
set(CPACK_PACKAGE_VENDOR "Pendlewick Productions")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration editor and converter for the Brindovar BBS add-on")
set(CPACK_PACKAGE_DESCRIPTION
    "cfgedit is a full-screen terminal editor of BRIND.CFG, the settings record of\n"
    "Brindovar (SysOp and BBS names, phone number format, colours, external\n"
    "file-transfer protocol). cfgconvert upgrades a BRIND.CFG of version v1.01x\n"
    "to the current record. Also holds the record layout as a C++ library with a\n"
    "CMake package (find_package(Brindovar), target Brindovar::config).")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BRIND_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
