# The manual page renders with groff with no warning at all (-ww), has its sections and the
# project's version, its Russian examples come out as written, and at 80 columns (as
# MANWIDTH=80 man shows it) no line is longer.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${GROFF} -k -man -Tutf8 -ww -rLL=80n -P-c -P-b -P-u ${PAGE}
  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (status ${status}):\n${warnings}")
endif()
foreach(wanted "NAME" "SYNOPSIS" "DESCRIPTION" "ENCODINGS" "EXIT STATUS" "EXAMPLES" "NOTES"
               "a_sort ${VERSION}" "«ёлка»" "a_sort < in.txt > out.txt")
  string(FIND "${text}" "${wanted}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the rendered manual page lacks \"${wanted}\":\n${text}")
  endif()
endforeach()

# Characters, not bytes: UTF-8 continuation bytes (0x80 to 0xBF) are not counted.
string(ASCII 128 continuation_first)
string(ASCII 191 continuation_last)
string(REGEX REPLACE "[${continuation_first}-${continuation_last}]" "" narrow "${text}")
string(REPLACE ";" "," narrow "${narrow}")
string(REPLACE "\n" ";" lines "${narrow}")
foreach(line IN LISTS lines)
  string(LENGTH "${line}" length)
  if(length GREATER 80)
    message(FATAL_ERROR "a line of the rendered manual page has ${length} characters, more "
                        "than 80:\n${line}")
  endif()
endforeach()
