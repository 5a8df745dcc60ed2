# The Windows build under wine: a_sort.exe, cross-compiled with MinGW-w64 as its own CMake
# build, runs the end-to-end cases of a_sort_test, which expect Windows text mode when
# A_SORT_TEXT_MODE=windows. One wine prefix in the build tree serves the whole run, and one
# wineserver kept alive from the first test to the last makes each start of a_sort.exe quick.
# Every Windows program is started through scripts/wine_launch.sh, which keeps wine's own
# failures to start it from counting as the program's; each test runs with its prefix's
# temporary folder emptied before and after it (scripts/wine_temp_clean.sh).

find_program(A_SORT_MINGW_CXX x86_64-w64-mingw32-g++)
find_program(A_SORT_WINE wine)
find_program(A_SORT_WINESERVER wineserver)
if(CMAKE_CROSSCOMPILING)
  a_sort_skipped_test(wine wine "this is a cross build")
  return()
elseif(NOT A_SORT_MINGW_CXX)
  a_sort_skipped_test(wine wine
    "no MinGW-w64 cross compiler x86_64-w64-mingw32-g++ (Debian: g++-mingw-w64-x86-64)")
  return()
elseif(NOT A_SORT_WINE OR NOT A_SORT_WINESERVER)
  a_sort_skipped_test(wine wine "no wine and wineserver (Debian: wine wine64)")
  return()
endif()
message(STATUS "Windows tests: a_sort.exe under ${A_SORT_WINE}")

include(ExternalProject)
set(windows_dir ${CMAKE_CURRENT_BINARY_DIR}/windows)
set(windows_exe ${windows_dir}/a_sort.exe)
ExternalProject_Add(a_sort_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${windows_dir}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release -DA_SORT_BUILD_TESTS=OFF -DA_SORT_WERROR=${A_SORT_WERROR}
    -DA_SORT_WINDOWS_CHECKS=ON
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${windows_exe} ${windows_dir}/crew_windows_test.exe)

set(wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix)
# Off: mscoree and mshtml, so that making the prefix offers no Mono or Gecko to install, and
# winemenubuilder, so that it adds nothing to the desktop's menus in the user's home.
set(wine_env WINEPREFIX=${wine_prefix} WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d)
set(wine_launch_script ${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine_launch.sh)
set(wine_launch sh ${wine_launch_script} ${A_SORT_WINE})
string(REPLACE ";" " " wine_launch_words "${wine_launch}")  # for commands split at spaces
set(wine_temp_clean sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine_temp_clean.sh)

add_test(NAME wine.start COMMAND ${CMAKE_COMMAND} -E env ${wine_env}
  ${CMAKE_COMMAND} -DWINE=${A_SORT_WINE} -DWINESERVER=${A_SORT_WINESERVER}
  -DLAUNCH=${wine_launch_script} -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine_start.cmake)
add_test(NAME wine.stop COMMAND ${CMAKE_COMMAND} -E env ${wine_env}
  ${CMAKE_COMMAND} -DWINESERVER=${A_SORT_WINESERVER}
  -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine_stop.cmake)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine LABELS wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine LABELS wine)

# All the end-to-end cases in one process, against a_sort.exe (run_program splits
# A_SORT_COMMAND at spaces).
set(wine_command "${wine_launch_words} ${windows_exe}")
add_test(NAME wine.e2e COMMAND ${CMAKE_COMMAND} -E env ${wine_env}
  ${wine_temp_clean} $<TARGET_FILE:a_sort_test>)
set_tests_properties(wine.e2e PROPERTIES
  LABELS wine
  FIXTURES_REQUIRED wine
  RESOURCE_LOCK windows_build
  ENVIRONMENT "A_SORT_COMMAND=${wine_command};A_SORT_TEXT_MODE=windows")

# The crew on Windows threads: every part at once on a thread of its own, with the stack
# the memory budget charges; the whole filter the same on one, two, three and eight threads.
# Passed by its last line only: a program that crashes under wine may still exit with 0.
add_test(NAME wine.crew COMMAND ${CMAKE_COMMAND} -E env ${wine_env}
  ${wine_temp_clean} ${wine_launch} ${windows_dir}/crew_windows_test.exe)
set_tests_properties(wine.crew PROPERTIES LABELS wine FIXTURES_REQUIRED wine
                     RESOURCE_LOCK windows_build
                     PASS_REGULAR_EXPRESSION "crew on Windows: 0 checks failed")

# The zip for Windows, unpacked: its a_sort.exe sorts the shipped word list as the native
# build does, with CR LF line ends.
add_test(NAME wine.zip_package COMMAND ${CMAKE_COMMAND} -E env ${wine_env}
  ${wine_temp_clean}
  ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DWINE=${A_SORT_WINE} -DLAUNCH=${wine_launch_script}
  -DOBJDUMP=x86_64-w64-mingw32-objdump
  -DBUILD_DIR=${windows_dir} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/zip_package
  -DVERSION=${PROJECT_VERSION} -DWORDS=${PROJECT_SOURCE_DIR}/examples/words.txt
  -DBUILT=$<TARGET_FILE:a_sort> -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/zip_test.cmake)
# CPack builds the Windows tree first: not while a_sort.exe from it runs.
set_tests_properties(wine.zip_package PROPERTIES LABELS wine FIXTURES_REQUIRED wine
                     RESOURCE_LOCK windows_build)

# Where a private mount namespace can be had (root, or CAP_SYS_ADMIN), a program under wine
# can be shown a control group memory limit, in a wineserver and prefix of their own (see
# wine_small_memory.sh), and so sort in runs.
execute_process(COMMAND unshare --mount sh -c "mount -t tmpfs none /sys/fs/cgroup"
  RESULT_VARIABLE namespace_status OUTPUT_QUIET ERROR_QUIET)
set(runs_prefix ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix-runs)

# a_sort.exe in a console window that a terminal multiplexer types into and reads; with the
# namespace, also a line shown from runs.
set(console_runs)
if(namespace_status EQUAL 0)
  set(console_runs ${A_SORT_WINESERVER} ${runs_prefix})
endif()
find_program(A_SORT_TMUX tmux)
find_program(A_SORT_ICONV iconv)
if(NOT A_SORT_TMUX OR NOT A_SORT_ICONV)
  a_sort_skipped_test(wine.console wine "no tmux or iconv (Debian: tmux, libc-bin)")
else()
  add_test(NAME wine.console COMMAND ${CMAKE_COMMAND} -E env ${wine_env}
    ${wine_temp_clean} sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/console_test.sh "${wine_launch_words}" ${windows_exe}
    $<TARGET_FILE:a_sort> ${PROJECT_SOURCE_DIR}/examples/words.txt
    ${CMAKE_CURRENT_BINARY_DIR}/console_test ${console_runs})
  set_tests_properties(wine.console PROPERTIES LABELS wine FIXTURES_REQUIRED wine TIMEOUT 300
                       RESOURCE_LOCK windows_build)
endif()

# The end-to-end cases large enough to be sorted in runs, through a_sort.exe's temporary
# files: under a control group memory limit of 12 MiB, as the program reads it, the block
# of its budget keeps inputs up to about 2.3 MB in memory (less when their lines are many
# and short). Each case must make temporary files and leave none. The limit is shown in a
# private mount namespace, with a wineserver and prefix of its own (see
# wine_small_memory.sh), which needs the right to mount (root, or CAP_SYS_ADMIN).
if(NOT namespace_status EQUAL 0)
  a_sort_skipped_test(wine.runs wine
    "cannot mount in a private mount namespace (unshare --mount needs root or CAP_SYS_ADMIN)")
else()
  add_test(NAME wine.runs COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine_small_memory.sh
    12582912 "${wine_launch_words}" ${A_SORT_WINESERVER}
    ${wine_temp_clean} $<TARGET_FILE:a_sort_test> --gtest_filter=Cases/EndToEnd.*:-*ten_million*)
  set_tests_properties(wine.runs PROPERTIES
    LABELS wine
    RESOURCE_LOCK windows_build
    ENVIRONMENT "A_SORT_COMMAND=${wine_command};A_SORT_TEXT_MODE=windows;A_SORT_RUNS_ABOVE=2400000;WINEPREFIX=${runs_prefix};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d")

  # Runs in a temporary folder whose name the English ANSI code page cannot hold, Cyrillic
  # and CJK, in a prefix of its own (its environment names the folder).
  add_test(NAME wine.temp_folder COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine_temp_folder.sh
    ${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine_small_memory.sh 12582912 "${wine_launch_words}"
    ${A_SORT_WINESERVER} ${windows_exe} $<TARGET_FILE:a_sort> ${CMAKE_CURRENT_BINARY_DIR}/temp_folder_test)
  set_tests_properties(wine.temp_folder PROPERTIES
    LABELS wine
    RESOURCE_LOCK windows_build
    ENVIRONMENT "WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-prefix-temp-folder;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d")
endif()
