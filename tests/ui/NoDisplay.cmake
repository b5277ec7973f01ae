# The program started where no display server can be reached: it says so in
# one line and ends with status 1, not with Qt's abort.
#   cmake -DPROGRAM=path/to/saltino -P NoDisplay.cmake
cmake_minimum_required(VERSION 3.25)

# An X display number with no server behind it, nor the files of one.
set(free 4711)
while(EXISTS "/tmp/.X11-unix/X${free}" OR EXISTS "/tmp/.X${free}-lock")
    math(EXPR free "${free} + 1")
endwhile()

# check(WHAT [VARIABLE=VALUE...]): the program started with only those of
# the display's variables set.
function(check what)
    foreach(variable DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET XDG_RUNTIME_DIR QT_QPA_PLATFORM)
        unset(ENV{${variable}})
    endforeach()
    foreach(assignment IN LISTS ARGN)
        string(REGEX MATCH "^([^=]+)=(.*)$" matched "${assignment}")
        set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
    endforeach()
    execute_process(COMMAND "${PROGRAM}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error
                    TIMEOUT 30)
    string(REGEX MATCHALL "\n" newlines "${error}")
    list(LENGTH newlines lines)
    if(NOT status STREQUAL "1" OR NOT output STREQUAL "" OR NOT lines EQUAL 1
       OR NOT error MATCHES "DISPLAY" OR NOT error MATCHES "WAYLAND_DISPLAY")
        message(FATAL_ERROR "${what}: status ${status}, output '${output}', said:\n${error}")
    endif()
    message(STATUS "${what}: status 1, said ${error}")
endfunction()

check("neither variable")
check("an X display with no server" "DISPLAY=:${free}")
check("a Wayland socket that is not there" "WAYLAND_DISPLAY=/nonexistent/wayland-0")
check("a Wayland name with no runtime folder" "WAYLAND_DISPLAY=wayland-0")
check("both unreachable, X named as the platform"
      "DISPLAY=:${free}" "WAYLAND_DISPLAY=/nonexistent/wayland-0" "QT_QPA_PLATFORM=xcb")
