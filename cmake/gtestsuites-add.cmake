# Run by ctest (through the include file of tobrinel_add_gtest_suites): lists
# a GoogleTest program's suites and writes one add_test per suite, or per case
# for the suites named in PER_CASE.
cmake_policy(VERSION 3.25)

function(tobrinel_write_suites)
    cmake_parse_arguments(ARG "" "PROGRAM;OUTPUT;LABELS;TIMEOUT;WORKING_DIRECTORY" "PER_CASE" ${ARGN})
    execute_process(
        COMMAND "${ARG_PROGRAM}" --gtest_list_tests
        WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE result
        TIMEOUT 120)
    if(NOT result EQUAL 0)
        # A test that fails and says why, rather than a silently empty run.
        file(WRITE "${ARG_OUTPUT}"
            "add_test([=[${ARG_PROGRAM}-listing]=] \"${ARG_PROGRAM}\" --gtest_list_tests)\n")
        message(WARNING "${ARG_PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
        return()
    endif()

    set(text "")
    set(suite "")
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        # Comments give a parameter's value or a type: not part of the name.
        string(REGEX REPLACE "  *#.*$" "" line "${line}")
        if(line STREQUAL "")
            continue()
        endif()
        if(line MATCHES "^  (.+)$")
            set(case "${CMAKE_MATCH_1}")
            if(suite IN_LIST ARG_PER_CASE AND NOT case MATCHES "^DISABLED_")
                _tobrinel_add("${suite}.${case}" "${suite}.${case}")
            endif()
        elseif(line MATCHES "^([^ ]+)\\.$")
            set(suite "${CMAKE_MATCH_1}")
            if(NOT suite IN_LIST ARG_PER_CASE AND NOT suite MATCHES "(^|/)DISABLED_")
                _tobrinel_add("${suite}" "${suite}.*")
            endif()
        endif()
    endforeach()
    file(WRITE "${ARG_OUTPUT}" "${text}")
endfunction()

macro(_tobrinel_add name filter)
    string(APPEND text
        "add_test([=[${name}]=] \"${ARG_PROGRAM}\" [=[--gtest_filter=${filter}]=])\n"
        "set_tests_properties([=[${name}]=] PROPERTIES LABELS \"${ARG_LABELS}\" TIMEOUT ${ARG_TIMEOUT}"
        " WORKING_DIRECTORY \"${ARG_WORKING_DIRECTORY}\")\n")
endmacro()
