# Starts the wineserver of the run's wine prefix, to stay alive between the tests until
# wine.stop ends it (or 60 seconds after the last wine program, if the run is cut short),
# then makes the prefix, or brings it up to date, and starts its services once.
# Their output goes to a file: a process left running must not hold the test's pipe open.
cmake_minimum_required(VERSION 3.25)
get_filename_component(log "$ENV{WINEPREFIX}/../wine-start.log" ABSOLUTE)
execute_process(COMMAND ${WINESERVER} -p60
  INPUT_FILE /dev/null OUTPUT_FILE ${log}.server ERROR_FILE ${log}.server)
execute_process(COMMAND ${WINE} wineboot --init RESULT_VARIABLE status
  INPUT_FILE /dev/null OUTPUT_FILE ${log} ERROR_FILE ${log})
if(NOT status EQUAL 0)
  file(READ ${log} output)
  message(FATAL_ERROR "wineboot --init failed (${status}):\n${output}")
endif()
message(STATUS "wine prefix ready: $ENV{WINEPREFIX}")
