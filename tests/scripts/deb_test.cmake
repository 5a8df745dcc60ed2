# The two .deb that deb_build made. Unpacked with dpkg-deb, a-sort holds the program, its compressed
# manual page and the Debian copyright and changelog, and the program found there sorts the
# shipped word list exactly as the built one does; liba-sort-dev holds the library's public
# headers (HEADERS, from its target), the static library (LIBRARY), its CMake package and
# its pkg-config file.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB debs RELATIVE ${PACKAGES} ${PACKAGES}/*.deb)
list(SORT debs)
if(NOT debs MATCHES "^a-sort_${VERSION}_[a-z0-9]+\\.deb;liba-sort-dev_${VERSION}_[a-z0-9]+\\.deb$")
  message(FATAL_ERROR "expected a-sort and liba-sort-dev ${VERSION}, found: ${debs}")
endif()

# Each package unpacked into a folder of its own; the files it must hold, as regular
# expressions of their paths.
string(REPLACE "|" ";" headers "${HEADERS}")
set(liba-sort-dev_files)
foreach(name IN LISTS headers ITEMS ${LIBRARY})
  get_filename_component(name ${name} NAME)
  string(REPLACE "." "\\." name ${name})
  list(APPEND liba-sort-dev_files "^usr/(include/a_sort|lib(/.+)?)/${name}$")
endforeach()
set(a-sort_files "^usr/bin/a_sort$" "^usr/share/man/man1/a_sort\\.1\\.gz$")
list(APPEND liba-sort-dev_files
    "^usr/lib/.+/a_sort-config\\.cmake$" "^usr/lib/(.+/)?pkgconfig/a_sort\\.pc$")
foreach(deb IN LISTS debs)
  string(REGEX REPLACE "_.*" "" package ${deb})
  execute_process(COMMAND ${DPKG_DEB} --field ${PACKAGES}/${deb} Package Version
    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
  if(NOT fields STREQUAL "Package: ${package}\nVersion: ${VERSION}\n")
    message(FATAL_ERROR "unexpected fields in ${deb}:\n${fields}")
  endif()
  set(root ${WORK}/${package})
  run(${DPKG_DEB} -x ${PACKAGES}/${deb} ${root})
  file(GLOB_RECURSE files RELATIVE ${root} ${root}/*)
  foreach(wanted IN LISTS ${package}_files ITEMS "^usr/share/doc/${package}/copyright$"
                 "^usr/share/doc/${package}/changelog\\.gz$")
    set(found ${files})
    list(FILTER found INCLUDE REGEX "${wanted}")
    if(NOT found)
      message(FATAL_ERROR "not in ${package}: ${wanted}\n${files}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${WORK}/a-sort/usr/bin/a_sort INPUT_FILE ${WORDS}
  OUTPUT_FILE ${WORK}/sorted.txt ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "the packaged a_sort: status ${status}\n${errors}")
endif()
execute_process(COMMAND ${BUILT} INPUT_FILE ${WORDS} OUTPUT_FILE ${WORK}/expected.txt
  COMMAND_ERROR_IS_FATAL ANY)
file(SIZE ${WORK}/expected.txt size)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/sorted.txt
  ${WORK}/expected.txt RESULT_VARIABLE differ)
if(differ OR size EQUAL 0)
  message(FATAL_ERROR "the packaged a_sort sorts ${WORDS} differently")
endif()
