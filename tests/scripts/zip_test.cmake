# CPack makes the zip for Windows; unpacked, it holds a_sort.exe, README.txt and LICENSE.txt
# in one folder, the text files as Notepad and `type` read them (CR LF line ends, plain ASCII
# or UTF-8 with a byte order mark), the program imports no DLL beyond Windows' own, and run
# under wine it sorts the shipped word list as the native build does, every line end written
# as CR LF.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE ${WORK})
run(${CPACK} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}/packages)
set(name a_sort-${VERSION}-win64)
set(zip ${WORK}/packages/${name}.zip)
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "no ${zip}")
endif()
file(MAKE_DIRECTORY ${WORK}/unpacked)
run(${CMAKE_COMMAND} -E chdir ${WORK}/unpacked ${CMAKE_COMMAND} -E tar xf ${zip})
file(GLOB_RECURSE files RELATIVE ${WORK}/unpacked ${WORK}/unpacked/*)
list(SORT files)
if(NOT files STREQUAL "${name}/LICENSE.txt;${name}/README.txt;${name}/a_sort.exe")
  message(FATAL_ERROR "unexpected files in the zip: ${files}")
endif()

# Bytes as hexadecimal, each followed by ",": file(READ) as text would drop the CRs.
foreach(text LICENSE.txt README.txt)
  file(READ ${WORK}/unpacked/${name}/${text} hex HEX)
  string(REGEX REPLACE "(..)" "\\1," bytes "${hex}")
  string(REGEX MATCHALL "0a," line_ends "${bytes}")
  string(REGEX MATCHALL "0d,0a," crlf "${bytes}")
  list(LENGTH line_ends lines)
  list(LENGTH crlf crlf_lines)
  if(lines EQUAL 0 OR NOT lines EQUAL crlf_lines OR NOT bytes MATCHES "0d,0a,$")
    message(FATAL_ERROR "${text}: ${crlf_lines} of ${lines} lines end in CR LF")
  endif()
  if(NOT bytes MATCHES "^ef,bb,bf," AND bytes MATCHES "(^|,)[89a-f]")
    message(FATAL_ERROR "${text} is neither plain ASCII nor starts with a UTF-8 byte order mark")
  endif()
endforeach()
set(exe ${WORK}/unpacked/${name}/a_sort.exe)

execute_process(COMMAND ${OBJDUMP} -p ${exe} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" import)
  if(NOT import MATCHES "^dll name: (kernel32|msvcrt)\\.dll$")
    message(FATAL_ERROR "a_sort.exe needs a DLL that Windows does not bring: ${import}")
  endif()
endforeach()

execute_process(COMMAND sh ${LAUNCH} ${WINE} ${exe} INPUT_FILE ${WORDS} OUTPUT_FILE ${WORK}/sorted.txt
  ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "a_sort.exe from the zip: status ${status}\n${errors}")
endif()
execute_process(COMMAND ${BUILT} INPUT_FILE ${WORDS} OUTPUT_FILE ${WORK}/native.txt
  COMMAND_ERROR_IS_FATAL ANY)
file(READ ${WORK}/native.txt expected)
string(REPLACE "\n" "\r\n" expected "${expected}")
file(WRITE ${WORK}/expected.txt "${expected}")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/sorted.txt
  ${WORK}/expected.txt RESULT_VARIABLE differ)
if(expected STREQUAL "" OR differ)
  message(FATAL_ERROR "a_sort.exe from the zip sorts ${WORDS} differently")
endif()
