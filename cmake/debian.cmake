# The two .deb: a-sort (component program) and liba-sort-dev (component development), each
# with the copyright file in Debian's machine-readable format and a changelog, so
# that lintian finds nothing to object to. Debian package names take no underscore; the
# program inside is still a_sort.

# Like Debian's own tools, take the maintainer from DEBFULLNAME and DEBEMAIL where set.
set(maintainer "the a_sort authors <a_sort@users.noreply.invalid>")
if(DEFINED ENV{DEBEMAIL})
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(A_SORT_MAINTAINER "${maintainer}" CACHE STRING
    "Maintainer of the Debian packages, as: name <address>")

# No Debian revision: the packages are made by the project itself from its own build, not
# from a Debian source package, which makes them native, and so their changelog is
# changelog.gz, not changelog.Debian.gz.
set(A_SORT_DEB_PACKAGES a-sort liba-sort-dev)

# copyright: the licence's own copyright line and text, in Debian's layout (each line
# indented, an empty line as " .").
file(READ LICENSE licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" A_SORT_COPYRIGHT "${licence}")
set(A_SORT_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " A_SORT_LICENSE_TEXT " ${licence}")
configure_file(packaging/debian/copyright.in debian/copyright @ONLY)

string(TIMESTAMP A_SORT_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/debian/changelog.in debian/changelog @ONLY)
set(debian_files ${PROJECT_BINARY_DIR}/debian/copyright)
if(A_SORT_GZIP)
  execute_process(COMMAND ${A_SORT_GZIP} -9n -c ${PROJECT_BINARY_DIR}/debian/changelog
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND debian_files ${PROJECT_BINARY_DIR}/debian/changelog.gz)
endif()
set(components program development)
foreach(component package IN ZIP_LISTS components A_SORT_DEB_PACKAGES)
  install(FILES ${debian_files} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
if(CMAKE_STRIP)
  set(CPACK_A_SORT_STRIP ${CMAKE_STRIP})
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_strip.cmake)
endif()
set(CPACK_PACKAGE_CONTACT "${A_SORT_MAINTAINER}")
set(CPACK_COMPONENTS_ALL program development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE a-sort)
# Each package's description starts with its own synopsis, not the project's.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME a-sort)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${PROJECT_DESCRIPTION}
a_sort reads all lines from standard input, puts them in Russian dictionary
order (case-insensitive, with Ё as a letter of its own) and writes every line
back unchanged. Convert other encodings with iconv before and after.")
find_program(A_SORT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(A_SORT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libc6")
endif()

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liba-sort-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Russian dictionary order of Windows-1251 and UTF-8 strings (static library)
The collation of a_sort on its own, for C++17 and later: the header
a_sort/collation.hpp, a static library, a CMake package (find_package(a_sort),
target a_sort::collation) and a pkg-config file (pkg-config a_sort).")
# The library itself calls nothing outside itself; its header includes the C++ standard
# library's <string_view>: the headers of the standard library it was built with, or any.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libstdc++-${gcc_major}-dev | libstdc++-dev")
else()
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libc++-dev | libstdc++-dev")
endif()
