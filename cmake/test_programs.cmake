# How the tests name a program they start as a process: its own file, or, in a build whose
# programs run under CMAKE_CROSSCOMPILING_EMULATOR, a script that starts it under the
# emulator. The tests themselves run under the emulator too, and without binfmt_misc (which a
# container seldom has) the kernel cannot start a cross-built program by itself, neither for
# the tests nor for the shells and launchers they go through.
#
# `file` is the program's path, which may be a generator expression such as
# $<TARGET_FILE:QZM>; the script is called `name`, the program's own file name, so that a
# usage text taken from argv[0] reads the same either way.
function(qz_test_program_path var name file)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} "${file}" PARENT_SCOPE)
    return()
  endif()
  set(emulator)
  foreach(word ${CMAKE_CROSSCOMPILING_EMULATOR})
    string(APPEND emulator "'${word}' ")
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/emulated/${name})
  file(GENERATE OUTPUT ${script}
       CONTENT "#!/bin/sh\nexec ${emulator}'${file}' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  set(${var} ${script} PARENT_SCOPE)
endfunction()
