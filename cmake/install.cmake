# What `cmake --install` puts where, the CMake package of the collation library, and the
# packages CPack makes: a .deb on Debian, a .zip on Windows.
#
# Components: `program` (the filter and its manual, or on Windows its README) goes into the
# packages; `development` (header, static library, package configuration) is for
# `cmake --install` only.

include(CMakePackageConfigHelpers)

if(WIN32)
  # Unpacked from the zip, a_sort.exe and its README sit side by side.
  set(A_SORT_PROGRAM_DIR .)
  configure_file(packaging/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT program)
else()
  set(A_SORT_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
  configure_file(man/a_sort.1.in a_sort.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/a_sort.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT program)
endif()
install(TARGETS a_sort RUNTIME DESTINATION ${A_SORT_PROGRAM_DIR} COMPONENT program)

# find_package(a_sort) then target_link_libraries(... a_sort::collation);
# #include <a_sort/collation.hpp>.
install(TARGETS collation EXPORT a_sort_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/a_sort COMPONENT development)
set(A_SORT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/a_sort)
install(EXPORT a_sort_targets NAMESPACE a_sort:: FILE a_sort-targets.cmake
  DESTINATION ${A_SORT_CMAKE_DIR} COMPONENT development)
write_basic_package_version_file(a_sort-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/a_sort-config.cmake ${PROJECT_BINARY_DIR}/a_sort-config-version.cmake
  DESTINATION ${A_SORT_CMAKE_DIR} COMPONENT development)

set(CPACK_PACKAGE_NAME a_sort)
set(CPACK_PACKAGE_VENDOR "a_sort")
set(CPACK_PACKAGE_CONTACT "a_sort maintainers <a_sort@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_PROGRAM_FILE_NAME a_sort-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  # Debian package names take no underscore; the program inside is still a_sort.
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME a-sort)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "\
a_sort reads all lines from standard input, puts them in Russian dictionary
order (case-insensitive, with Ё as a letter of its own) and writes every line
back unchanged. Convert other encodings with iconv before and after.")
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  find_program(A_SORT_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(A_SORT_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  endif()
endif()
include(CPack)
