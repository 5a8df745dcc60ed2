# Starts the wineserver of the run's wine prefix, to stay alive between the tests until
# wine.stop ends it (or half an hour after the last wine program, if the run is cut short:
# far longer than any pause between the tests, so that no start of a program meets a server
# that is just going), then makes the prefix, or brings it up to date, and starts its
# services once, through LAUNCH (wine_launch.sh).
# Their output goes to a file: a process left running must not hold the test's pipe open.
cmake_minimum_required(VERSION 3.25)
get_filename_component(log "$ENV{WINEPREFIX}/../wine-start.log" ABSOLUTE)
execute_process(COMMAND ${WINESERVER} -p1800
  INPUT_FILE /dev/null OUTPUT_FILE ${log}.server ERROR_FILE ${log}.server)
execute_process(COMMAND sh ${LAUNCH} ${WINE} wineboot --init RESULT_VARIABLE status
  INPUT_FILE /dev/null OUTPUT_FILE ${log} ERROR_FILE ${log})
if(NOT status EQUAL 0)
  file(READ ${log} output)
  message(FATAL_ERROR "wineboot --init failed (${status}):\n${output}")
endif()
message(STATUS "wine prefix ready: $ENV{WINEPREFIX}")
