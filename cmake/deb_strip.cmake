# Run by CPack on the staged trees of the .deb packages (one folder per component): removes
# what Debian's dh_strip removes and a plain strip leaves, the .comment and .note sections of
# the program and of the static library's objects (which keep their symbols: they are
# linked from).
file(GLOB programs ${CPACK_TEMPORARY_DIRECTORY}/*/usr/bin/*)
file(GLOB_RECURSE archives ${CPACK_TEMPORARY_DIRECTORY}/*.a)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_A_SORT_STRIP} --remove-section=.comment --remove-section=.note
    ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(archive IN LISTS archives)
  execute_process(COMMAND ${CPACK_A_SORT_STRIP} --strip-debug --remove-section=.comment
    --remove-section=.note --enable-deterministic-archives ${archive} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
