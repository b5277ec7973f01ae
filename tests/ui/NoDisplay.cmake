# The program started where no display server can be reached: it says so in
# one line, followed where it tried an X server by what each attempt met, and
# ends with status 1, not with Qt's abort.
#   cmake -DPROGRAM=path/to/saltino -P NoDisplay.cmake
cmake_minimum_required(VERSION 3.25)

# An X display number with no server behind it, nor the files of one.
set(free 4711)
while(EXISTS "/tmp/.X11-unix/X${free}" OR EXISTS "/tmp/.X${free}-lock")
    math(EXPR free "${free} + 1")
endwhile()

# check(WHAT ATTEMPTS [VARIABLE=VALUE...]): the program started with only
# those of the display's variables set (a value may be empty) tells of
# ATTEMPTS attempts to reach an X server after its line.
function(check what attempts)
    set(unset)
    foreach(variable DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET XDG_RUNTIME_DIR QT_QPA_PLATFORM)
        list(APPEND unset "--unset=${variable}")
    endforeach()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${unset} ${ARGN} "${PROGRAM}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error TIMEOUT 30)
    string(REGEX MATCHALL "\n" newlines "${error}")
    list(LENGTH newlines lines)
    string(REGEX MATCHALL "\nsaltino: X server \"[^\"\n]+\", attempt [0-9]+ at [0-9]+ ms: [^\n]+, after [0-9]+ ms"
           told "${error}")
    list(LENGTH told told)
    math(EXPR expected "${attempts} + 1")
    if(NOT status STREQUAL "1" OR NOT output STREQUAL "" OR NOT lines EQUAL expected OR NOT told EQUAL attempts
       OR NOT error MATCHES "^saltino: no display server can be reached: [^\n]*DISPLAY[^\n]*WAYLAND_DISPLAY")
        message(FATAL_ERROR "${what}: status ${status}, output '${output}', said:\n${error}")
    endif()
    message(STATUS "${what}: status 1, said ${error}")
endfunction()

# Where no X server is named there is nothing more to tell; where its socket
# is not there, the one attempt says so.
check("neither variable" 0)
check("DISPLAY empty" 0 "DISPLAY=")
check("an X display with no server" 1 "DISPLAY=:${free}")
check("a Wayland socket that is not there" 0 "WAYLAND_DISPLAY=/nonexistent/wayland-0")
check("a Wayland name with no runtime folder" 0 "WAYLAND_DISPLAY=wayland-0")
check("both unreachable, X named as the platform" 1
      "DISPLAY=:${free}" "WAYLAND_DISPLAY=/nonexistent/wayland-0" "QT_QPA_PLATFORM=xcb")
