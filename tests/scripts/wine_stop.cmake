# Ends the wineserver of the run's wine prefix, and with it the prefix's services. A server
# that has already gone (it ends by itself a while after the last wine program) is no error.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${WINESERVER} -k RESULT_VARIABLE status ERROR_VARIABLE errors)
message(STATUS "wineserver -k: ${status} ${errors}")
