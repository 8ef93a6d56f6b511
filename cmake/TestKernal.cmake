# The conformance runner's default KERNAL, test data the emulator never uses: the free KERNAL with the
# original's interrupt entries, exit and screen clear put in at their addresses
# (tests/conformance/kernal); and its BASIC, the free one with the original's signature text. Both
# are assembled from the free ROMs of the test data, so they are made only where those are there
# (cmake/TestData.cmake); the entries that use them need BRINVALE_TEST_KERNAL, which names the file
# they look for. The patches fit one build of the free KERNAL only: another build stops this step,
# and no other.
#
# Sets BRINVALE_TEST_KERNAL, BRINVALE_TEST_BASIC and, where the free ROMs are there, the target
# brinvale_test_kernal.

set(BRINVALE_TEST_KERNAL ${CMAKE_BINARY_DIR}/test-kernal/kernal.rom)
set(BRINVALE_TEST_BASIC ${CMAKE_BINARY_DIR}/test-kernal/basic.rom)
set(free_kernal ${BRINVALE_TESTDATA_DIR}/roms-free/kernal_generic.rom)
set(free_basic ${BRINVALE_TESTDATA_DIR}/roms-free/basic_generic.rom)
if(NOT EXISTS ${free_kernal} OR NOT EXISTS ${free_basic})
  message(STATUS "No free ROMs in ${BRINVALE_TESTDATA_DIR}/roms-free: the test KERNAL and BASIC are not made")
  return()
endif()

find_program(ACME_PROGRAM acme)
if(NOT ACME_PROGRAM)
  message(FATAL_ERROR "acme is needed to build the conformance runner's test KERNAL")
endif()
set(kernal_source_dir ${CMAKE_SOURCE_DIR}/tests/conformance/kernal)
add_custom_command(OUTPUT ${BRINVALE_TEST_KERNAL}
  COMMAND ${CMAKE_COMMAND} -DFREE_KERNAL=${free_kernal}
          -DEXPECTED_SHA256=88e86ed3d0c710edab8f90ad146faa8de1ead11f43494b176c7b54724ca721c6
          -DEXPECTED_BUILD=DEV.210823.FC.1 -P ${CMAKE_SOURCE_DIR}/cmake/CheckFreeKernal.cmake
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/test-kernal
  COMMAND ${ACME_PROGRAM} -I ${BRINVALE_TESTDATA_DIR}/roms-free -f plain -o ${BRINVALE_TEST_KERNAL} test-kernal.asm
  DEPENDS ${kernal_source_dir}/test-kernal.asm ${free_kernal} ${CMAKE_SOURCE_DIR}/cmake/CheckFreeKernal.cmake
  WORKING_DIRECTORY ${kernal_source_dir} VERBATIM
  COMMENT "Assembling the conformance runner's test KERNAL")
add_custom_command(OUTPUT ${BRINVALE_TEST_BASIC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/test-kernal
  COMMAND ${ACME_PROGRAM} -I ${BRINVALE_TESTDATA_DIR}/roms-free -f plain -o ${BRINVALE_TEST_BASIC} test-basic.asm
  DEPENDS ${kernal_source_dir}/test-basic.asm ${free_basic}
  WORKING_DIRECTORY ${kernal_source_dir} VERBATIM
  COMMENT "Assembling the conformance runner's test BASIC")
add_custom_target(brinvale_test_kernal DEPENDS ${BRINVALE_TEST_KERNAL} ${BRINVALE_TEST_BASIC})
