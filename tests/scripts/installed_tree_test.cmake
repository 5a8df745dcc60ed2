# `cmake --install` of the build into WORK/prefix puts everything where it belongs; a small
# project built against that tree, through its CMake package (BUILD_WITH=cmake) or through
# pkg-config (BUILD_WITH=pkg-config, PKG_CONFIG), orders strings as compare does.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file bin/a_sort share/man/man1/a_sort.1.gz include/a_sort/collation.hpp
             share/doc/a-sort/copyright share/doc/liba-sort-dev/copyright)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB_RECURSE config ${prefix}/*/a_sort-config.cmake)
file(GLOB_RECURSE library ${prefix}/*/liba_sort_collation.a)
file(GLOB_RECURSE pc ${prefix}/a_sort.pc)
if(NOT config OR NOT library OR NOT pc)
  message(FATAL_ERROR "the CMake package, the library or the pkg-config file is not installed")
endif()

set(consumer ${WORK}/consumer/consumer)
if(BUILD_WITH STREQUAL "cmake")
  run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
  run(${CMAKE_COMMAND} --build ${WORK}/consumer)
elseif(BUILD_WITH STREQUAL "pkg-config")
  # Only the installed tree's a_sort.pc, not one the system may have.
  get_filename_component(pc_dir ${pc} DIRECTORY)
  set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
  unset(ENV{PKG_CONFIG_PATH})
  foreach(part cflags libs)
    execute_process(COMMAND ${PKG_CONFIG} --${part} a_sort OUTPUT_VARIABLE ${part}
      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(${part} UNIX_COMMAND "${${part}}")
  endforeach()
  if(NOT libs MATCHES "-la_sort_collation")
    message(FATAL_ERROR "pkg-config --libs a_sort: ${libs}")
  endif()
  separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
  separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
  file(MAKE_DIRECTORY ${WORK}/consumer)
  # C++17: what the library asks of its users.
  run(${CXX} -std=c++17 ${cxx_flags} ${cflags} ${CONSUMER}/consumer.cpp ${linker_flags} ${libs}
      -o ${consumer})
else()
  message(FATAL_ERROR "BUILD_WITH must be cmake or pkg-config, not \"${BUILD_WITH}\"")
endif()
run(${consumer})
