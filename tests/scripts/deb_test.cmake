# CPack makes the .deb; unpacked with dpkg-deb, it holds the program and its manual page,
# and the program found there sorts the shipped word list exactly as the built one does.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE ${WORK})
run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}/packages)
file(GLOB debs ${WORK}/packages/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb, found: ${debs}")
endif()
execute_process(COMMAND ${DPKG_DEB} --field ${debs} Package Version
  OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
if(NOT fields STREQUAL "Package: a-sort\nVersion: ${VERSION}\n")
  message(FATAL_ERROR "unexpected package fields:\n${fields}")
endif()
run(${DPKG_DEB} -x ${debs} ${WORK}/root)
foreach(file usr/bin/a_sort usr/share/man/man1/a_sort.1)
  if(NOT EXISTS ${WORK}/root/${file})
    message(FATAL_ERROR "not in the package: ${file}")
  endif()
endforeach()

execute_process(COMMAND ${WORK}/root/usr/bin/a_sort INPUT_FILE ${WORDS}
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
