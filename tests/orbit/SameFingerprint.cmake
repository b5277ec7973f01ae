# The engine built for another processor prints the reference's fingerprint:
# both end with status 0, and both print the same five lines of 16 hex digits.
#   cmake -DREFERENCE=... -DEMULATOR=... -DPROGRAM=... -P SameFingerprint.cmake
# EMULATOR is a list: the emulator and its options.
execute_process(COMMAND "${REFERENCE}" RESULT_VARIABLE reference_status OUTPUT_VARIABLE reference_output)
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" RESULT_VARIABLE status OUTPUT_VARIABLE output)
string(REPEAT "[0-9a-f]" 16 hex)
if(NOT reference_status STREQUAL "0")
    message(FATAL_ERROR "the reference ended with ${reference_status}")
endif()
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${PROGRAM} ended with ${status}")
endif()
string(REGEX MATCHALL "${hex}\n" lines "${reference_output}")
list(LENGTH lines count)
if(NOT reference_output MATCHES "^(${hex}\n)+$" OR NOT count EQUAL 5)
    message(FATAL_ERROR "the reference printed no fingerprint:\n${reference_output}")
endif()
if(NOT output STREQUAL reference_output)
    message(FATAL_ERROR "fingerprints differ:\nreference\n${reference_output}\n${PROGRAM}\n${output}")
endif()
message(STATUS "the same fingerprint:\n${output}")
