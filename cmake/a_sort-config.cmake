# find_package(a_sort) gives the imported target a_sort::collation: the Russian collation
# of Windows-1251 lines (#include <a_sort/collation.hpp>).
include("${CMAKE_CURRENT_LIST_DIR}/a_sort-targets.cmake")
