# In the .deb packages that deb_build made, lintian finds no error, no warning and no
# missing hardening. The other informational and pedantic tags it still shows are printed,
# not failed.
cmake_minimum_required(VERSION 3.25)

file(GLOB debs ${PACKAGES}/*.deb)
if(NOT debs)
  message(FATAL_ERROR "CPack made no .deb")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --display-info --pedantic ${debs}
  RESULT_VARIABLE status OUTPUT_VARIABLE tags ERROR_VARIABLE errors)
message(STATUS "lintian ${debs}: status ${status}\n${tags}${errors}")
if(NOT status EQUAL 0 OR tags MATCHES "(^|\n)[EW]: " OR tags MATCHES "hardening-no-")
  message(FATAL_ERROR "lintian objects to the packages")
endif()
