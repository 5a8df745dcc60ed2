# Cross-compiles for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64).
#   cmake --preset windows   or   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(A_SORT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${A_SORT_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${A_SORT_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${A_SORT_MINGW_PREFIX}-windres)

# Look for libraries and headers in the target's tree only, for programs on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${A_SORT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
