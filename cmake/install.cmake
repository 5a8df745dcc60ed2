# What `cmake --install` puts where, the CMake and pkg-config packages of the collation
# library, and the packages CPack makes: two .deb on Debian (cmake/debian.cmake), a .zip on
# Windows.
#
# Components: `program` (the filter, its manual or on Windows its README, the licence) and
# `development` (header, static library, CMake package, pkg-config file). Each makes one
# .deb; the zip holds `program` only.

include(CMakePackageConfigHelpers)

if(WIN32)
  # Unpacked from the zip, a_sort.exe, its README and the licence sit side by side. CR LF
  # and a byte order mark let Notepad and `type` show the README as UTF-8 text.
  set(A_SORT_PROGRAM_DIR .)
  string(ASCII 239 187 191 utf8_bom)
  file(READ packaging/README.txt.in readme)
  file(CONFIGURE OUTPUT README.txt CONTENT "${utf8_bom}${readme}" @ONLY NEWLINE_STYLE CRLF)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/README.txt.in)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
          DESTINATION . COMPONENT program)
else()
  set(A_SORT_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
  configure_file(man/a_sort.1.in a_sort.1 @ONLY)
  # Compressed as Debian has manual pages: gzip -9n, with no name or time stamp inside.
  set(man_page ${PROJECT_BINARY_DIR}/a_sort.1)
  find_program(A_SORT_GZIP gzip)
  if(A_SORT_GZIP)
    execute_process(COMMAND ${A_SORT_GZIP} -9n -c ${man_page} OUTPUT_FILE ${man_page}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
    set(man_page ${man_page}.gz)
  endif()
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
endif()
install(TARGETS a_sort RUNTIME DESTINATION ${A_SORT_PROGRAM_DIR} COMPONENT program)

# Where Debian has multiarch, the library goes under lib/<triplet> as the system's own do
# (GNUInstallDirs does so only for the prefix /usr); its pkg-config file there is found by a
# cross build too.
set(A_SORT_LIBDIR ${CMAKE_INSTALL_LIBDIR})
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(A_SORT_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()

# find_package(a_sort) then target_link_libraries(... a_sort::collation);
# #include <a_sort/collation.hpp>.
install(TARGETS collation EXPORT a_sort_targets
  ARCHIVE DESTINATION ${A_SORT_LIBDIR} COMPONENT development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/a_sort COMPONENT development)
set(A_SORT_CMAKE_DIR ${A_SORT_LIBDIR}/cmake/a_sort)
install(EXPORT a_sort_targets NAMESPACE a_sort:: FILE a_sort-targets.cmake
  DESTINATION ${A_SORT_CMAKE_DIR} COMPONENT development)
write_basic_package_version_file(a_sort-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/a_sort-config.cmake ${PROJECT_BINARY_DIR}/a_sort-config-version.cmake
  DESTINATION ${A_SORT_CMAKE_DIR} COMPONENT development)

# pkg-config --cflags --libs a_sort. The prefix in it is the one installed to (/usr in a
# .deb, or --prefix), so the file is written at install time; the library's name comes
# from its target.
set(A_SORT_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
set(A_SORT_PC_LIBRARY "$<TARGET_FILE_BASE_NAME:collation>")
file(READ packaging/a_sort.pc.in pc)
string(CONFIGURE "${pc}" pc @ONLY)
file(GENERATE OUTPUT a_sort.pc.install CONTENT "${pc}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/a_sort.pc.in)
install(CODE "
  set(pc \"\${CMAKE_INSTALL_PREFIX}/${A_SORT_LIBDIR}/pkgconfig/a_sort.pc\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${pc}\")
  configure_file(\"${PROJECT_BINARY_DIR}/a_sort.pc.install\" \"\$ENV{DESTDIR}\${pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")"
  COMPONENT development)

set(CPACK_PACKAGE_NAME a_sort)
set(CPACK_PACKAGE_VENDOR "a_sort")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_COMPONENTS_ALL program)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_PROGRAM_FILE_NAME a_sort-${PROJECT_VERSION}-win64)
else()
  include(cmake/debian.cmake)
endif()
include(CPack)
