# The README's first step, `cmake -P cmake/program.cmake`: the workflow preset `program`
# (configure, then build the program alone), its output shown only when it fails.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} --workflow --preset program
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/..
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message("${output}")
  message(FATAL_ERROR "cmake --workflow --preset program failed (${status})")
endif()
message(STATUS "Built build/program/a_sort")
