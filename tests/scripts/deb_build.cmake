# CPack makes the .deb packages, once, for the tests that look into them, and finds
# nothing it needs not set. It builds the
# `preinstall` target of the build tree first, which every other test uses, so this test
# runs alone.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE ${PACKAGES})
run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${PACKAGES})
if(run_output MATCHES "not set")
  message(FATAL_ERROR "CPack finds something not set:\n${run_output}")
endif()
