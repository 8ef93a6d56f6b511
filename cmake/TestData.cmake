# The test data: public material the tests, the benchmarks and the conformance runner read (free
# ROMs, real-machine test programs, processor vectors, media; README.md, "Test data"). It is not part
# of the repository, and nothing the emulator's build makes reads it: a clone alone configures, builds
# and runs. Where it is absent, every CTest entry that needs it is reported skipped, naming the path
# it looked for, and never passed.
#
# Registering a part that needs the data:
#
#   brinvale_add_testdata_test(<name> NEEDS <path>... COMMAND <command> [<arg>...])
#     A CTest entry that runs <command> only when every <path> exists (a path relative to the data's
#     folder, "." for the folder itself, or an absolute one, e.g. a file the build makes from the
#     data). The folder is BRINVALE_TESTDATA_DIR of the environment when the tests run, else the one
#     configured here; the command finds it in BRINVALE_TESTDATA_DIR. Where a path is missing the
#     entry prints "skipped: test data not found: <path>" and CTest reports it skipped; with
#     BRINVALE_REQUIRE_TESTDATA set in the environment (CI, which has the data) that entry fails
#     instead, so a broken path cannot turn a run green. Set further properties (TIMEOUT,
#     ENVIRONMENT, ...) with set_tests_properties(<name> ...) afterwards, as for add_test.
#
#   brinvale_testdata_cases(<suffix> NEEDS <path>... CASES <pattern>...)
#     In tests/<folder>/testdata.cmake, for the folder's GoogleTest binaries: the cases matching the
#     GoogleTest filter patterns (Suite.Case, Suite.*, Prefix/Suite.*) run in an entry of their own,
#     <name>_<suffix>, through brinvale_add_testdata_test, and the folder's entry <name> leaves them
#     out (brinvale_add_gtest_entries). CASES * gives the whole binary to the data entry, and the
#     folder has no entry of its own. Every case that reads the data belongs in such an entry, and
#     asks for it through tests/support/TestData.h: one left in the folder's entry (a new or renamed
#     one) fails in every run, data or no data; an entry whose patterns match no case at all fails.
#
# A CTest run with BRINVALE_TESTDATA_DIR pointed at a folder that is not there shows what a clone
# without the data meets (tools/check-clone.sh): every data entry skipped, every other one passed.
#
# A benchmark names the data it reads in bench/CMakeLists.txt (bench_needs_<name>). A build step that
# needs the data is made only when the data is there at configure time (see cmake/TestKernal.cmake);
# ./test.sh configures again on every run, so data put in place later is found then.

set(BRINVALE_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" CACHE PATH
  "The test data the tests, benchmarks and conformance runner read (README.md, \"Test data\"); never the emulator")
get_filename_component(BRINVALE_TESTDATA_DIR "${BRINVALE_TESTDATA_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${BRINVALE_TESTDATA_DIR}")
  message(STATUS "No test data at ${BRINVALE_TESTDATA_DIR}: the parts that need it are skipped "
                 "(set BRINVALE_TESTDATA_DIR; README.md, \"Test data\")")
endif()

set(BRINVALE_TESTDATA_GATE "${CMAKE_CURRENT_LIST_DIR}/testdata-gate.sh")

function(brinvale_add_testdata_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "NEEDS;COMMAND")
  if(NOT arg_NEEDS OR NOT arg_COMMAND)
    message(FATAL_ERROR "brinvale_add_testdata_test(${name}) needs NEEDS and COMMAND")
  endif()
  # A target name in COMMAND's first place runs that target's file, as add_test does it.
  list(POP_FRONT arg_COMMAND program)
  if(TARGET ${program})
    set(program "$<TARGET_FILE:${program}>")
  endif()
  add_test(NAME ${name} COMMAND sh ${BRINVALE_TESTDATA_GATE} ${BRINVALE_TESTDATA_DIR} ${arg_NEEDS} -- ${program}
    ${arg_COMMAND})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS testdata)
endfunction()

# Called from a folder's testdata.cmake inside brinvale_add_gtest_entries, which sets brinvale_binary
# and collects the patterns in brinvale_data_patterns.
macro(brinvale_testdata_cases suffix)
  cmake_parse_arguments(cases "" "" "NEEDS;CASES" ${ARGN})
  if(NOT cases_NEEDS OR NOT cases_CASES)
    message(FATAL_ERROR "brinvale_testdata_cases(${suffix}) needs NEEDS and CASES")
  endif()
  list(JOIN cases_CASES ":" cases_filter)
  brinvale_add_testdata_test(${brinvale_binary}_${suffix} NEEDS ${cases_NEEDS}
    COMMAND test_${brinvale_binary} --gtest_filter=${cases_filter})
  set_tests_properties(${brinvale_binary}_${suffix} PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    FAIL_REGULAR_EXPRESSION "Running 0 tests"
    TIMEOUT 600)
  list(APPEND brinvale_data_patterns ${cases_CASES})
endmacro()

# brinvale_add_gtest_entries(<name> <dir>): the CTest entries of the GoogleTest binary test_<name>,
# whose cases live in <dir>: those of <dir>/testdata.cmake, and <name> for all the others.
function(brinvale_add_gtest_entries name dir)
  set(brinvale_binary ${name})
  set(brinvale_data_patterns)
  if(EXISTS ${dir}/testdata.cmake)
    include(${dir}/testdata.cmake)
  endif()
  if("*" IN_LIST brinvale_data_patterns)
    return()
  endif()
  set(filter)
  if(brinvale_data_patterns)
    list(JOIN brinvale_data_patterns ":" filter)
    set(filter --gtest_filter=-${filter})
  endif()
  add_test(NAME ${name} COMMAND test_${name} ${filter})
  # A case here that asks for the data fails (tests/support/TestData.h), whether the data is there or not.
  file(RELATIVE_PATH listing ${CMAKE_SOURCE_DIR} ${dir}/testdata.cmake)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;BRINVALE_TESTDATA_UNLISTED=${listing}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    TIMEOUT 600)
endfunction()
