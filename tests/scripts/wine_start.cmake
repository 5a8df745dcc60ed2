# Starts the wineserver of the run's wine prefix, to stay alive between the tests until
# wine.stop ends it (or half an hour after the last wine program, if the run is cut short:
# far longer than any pause between the tests, so that no start of a program meets a server
# that is just going), then makes the prefix, or brings it up to date, and starts its
# services once, through LAUNCH (wine_launch.sh). The server needs the prefix's folder, made
# first in a new build tree; one left running by a run cut short is ended first, as its
# persistence is not this run's.
# Their output goes to a file: a process left running must not hold the test's pipe open.
cmake_minimum_required(VERSION 3.25)
get_filename_component(log "$ENV{WINEPREFIX}/../wine-start.log" ABSOLUTE)
file(MAKE_DIRECTORY "$ENV{WINEPREFIX}")
execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${WINESERVER} -p1800 RESULT_VARIABLE status
  INPUT_FILE /dev/null OUTPUT_FILE ${log}.server ERROR_FILE ${log}.server)
if(NOT status EQUAL 0)
  file(READ ${log}.server output)
  message(FATAL_ERROR "the wineserver did not start (${status}):\n${output}")
endif()
execute_process(COMMAND sh ${LAUNCH} ${WINE} wineboot --init RESULT_VARIABLE status
  INPUT_FILE /dev/null OUTPUT_FILE ${log} ERROR_FILE ${log})
if(NOT status EQUAL 0)
  file(READ ${log} output)
  message(FATAL_ERROR "wineboot --init failed (${status}):\n${output}")
endif()
message(STATUS "wine prefix ready: $ENV{WINEPREFIX}")
