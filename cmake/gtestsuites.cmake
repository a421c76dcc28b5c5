# One ctest test per GoogleTest suite: the suite's cases run in one process
# (`--gtest_filter=Suite.*`), so the sanitizers' start and leak check and the
# application object are paid once a suite rather than once a case. A failing
# case is named in the test's output ("[  FAILED  ] Suite.Case"), and
# scripts/test lists the failed cases at the end.
#
# Suites that run a process a case (they leave state behind that the next
# case would see, or they are long enough that `-j` should share them out)
# are listed in TOBRINEL_SUITES_PER_CASE.
set(TOBRINEL_SUITES_PER_CASE "" CACHE INTERNAL "")

set(_tobrinel_suites_script "${CMAKE_CURRENT_LIST_DIR}/gtestsuites-add.cmake")

# Adds `target`'s suites as ctest tests with LABELS and TIMEOUT (seconds a
# suite may take). The suites are listed when ctest starts, once the program
# has changed, as gtest_discover_tests does in its PRE_TEST mode.
function(tobrinel_add_gtest_suites target)
    cmake_parse_arguments(ARG "" "LABELS;TIMEOUT" "" ${ARGN})
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
    set(include_file "${base}_include.cmake")
    set(list_file "${base}_tests.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"if(NOT EXISTS \"${list_file}\" OR \"$<TARGET_FILE:${target}>\" IS_NEWER_THAN \"${list_file}\"
   OR \"${include_file}\" IS_NEWER_THAN \"${list_file}\")
  include(\"${_tobrinel_suites_script}\")
  tobrinel_write_suites(
    PROGRAM \"$<TARGET_FILE:${target}>\"
    OUTPUT \"${list_file}\"
    LABELS \"${ARG_LABELS}\"
    TIMEOUT \"${ARG_TIMEOUT}\"
    WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\"
    PER_CASE \"${TOBRINEL_SUITES_PER_CASE}\")
endif()
include(\"${list_file}\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
