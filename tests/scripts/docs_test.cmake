# The user's documents say what the program does: the README, the manual page and the zip's
# README.txt each name both encodings, the temporary folder and every message the program
# writes, and every such message is one the sources write.
cmake_minimum_required(VERSION 3.25)

# Text with its line breaks and runs of spaces as one space, roff's \- as -, and ; as , (so
# that no text is taken for a CMake list).
function(read_text path out)
  file(READ ${path} text)
  string(REPLACE "\\-" "-" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(messages
  "a_sort: cannot read standard input"
  "a_sort: out of memory"
  "a_sort: cannot write temporary file in"
  "a_sort: cannot read temporary file in"
  "a_sort: cannot write standard output"
  "a_sort: arguments are ignored, the lines are read from standard input")

file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.hpp)
set(source_text "")
foreach(source IN LISTS sources)
  read_text(${source} text)
  string(APPEND source_text "${text}")
endforeach()
foreach(message IN LISTS messages)
  string(REGEX REPLACE "^a_sort: " "" what "${message}")
  string(FIND "${source_text}" "${what}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "no source writes \"${message}\"")
  endif()
endforeach()

set(README.md_needs TMPDIR)
set(a_sort.1.in_needs TMPDIR)
set(README.txt.in_needs TMP TEMP)
foreach(document README.md man/a_sort.1.in packaging/README.txt.in)
  read_text(${SOURCE_DIR}/${document} text)
  get_filename_component(name ${document} NAME)
  foreach(phrase IN LISTS messages ${name}_needs ITEMS Windows-1251 UTF-8 "temporary folder"
                 "Ctrl-Z")
    string(FIND "${text}" "${phrase}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${document} does not say \"${phrase}\"")
    endif()
  endforeach()
endforeach()
