# CPack makes the .deb packages without a complaint, and lintian finds in them no error, no
# warning and no missing hardening. The other informational and pedantic tags it still
# shows are printed, not failed.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE ${WORK})
run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}/packages)
if(run_output MATCHES "not set")
  message(FATAL_ERROR "CPack finds something not set:\n${run_output}")
endif()
file(GLOB debs ${WORK}/packages/*.deb)
if(NOT debs)
  message(FATAL_ERROR "CPack made no .deb")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --display-info --pedantic ${debs}
  RESULT_VARIABLE status OUTPUT_VARIABLE tags ERROR_VARIABLE errors)
message(STATUS "lintian ${debs}: status ${status}\n${tags}${errors}")
if(NOT status EQUAL 0 OR tags MATCHES "(^|\n)[EW]: " OR tags MATCHES "hardening-no-")
  message(FATAL_ERROR "lintian objects to the packages")
endif()
