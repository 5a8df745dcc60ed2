# The manual page renders with groff with no warning at all (-ww), has its sections and the
# project's version, and its Russian examples come out as written.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${GROFF} -k -man -Tutf8 -ww -P-c -P-b -P-u ${PAGE}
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
