# The conformance runner's default KERNAL, test data the emulator never uses: the free KERNAL with the
# original's interrupt entries, exit, screen clear and the screen and serial entries test programs call
# put in at their addresses (tests/conformance/kernal); its BASIC, the free one with the original's
# signature text and the floating point entries test programs call by address
# (tests/conformance/kernal/test-basic.asm); and the 1541's DOS for the drive runs, our own from the
# drive's documented interface (tests/conformance/dos). The KERNAL and BASIC are assembled from the free
# ROMs of the test data, so they are made only where those are there (cmake/TestData.cmake); the
# entries that use them need BRINVALE_TEST_KERNAL and BRINVALE_TEST_BASIC, which name the files they
# look for. The patches fit one build of the free ROMs only: another build stops the step of the ROM
# it is, and no other. The DOS needs no test data and is always made.
#
# Sets BRINVALE_TEST_KERNAL, BRINVALE_TEST_BASIC, BRINVALE_TEST_DOS and the target brinvale_test_kernal,
# which makes the DOS and, where the free ROMs are there, the KERNAL and BASIC.

find_program(ACME_PROGRAM acme)
if(NOT ACME_PROGRAM)
  message(FATAL_ERROR "acme is needed to build the conformance runner's test KERNAL and DOS")
endif()

set(BRINVALE_TEST_DOS ${CMAKE_BINARY_DIR}/test-kernal/dos1541.rom)
file(GLOB test_dos_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/conformance/dos/*.asm)
add_custom_command(OUTPUT ${BRINVALE_TEST_DOS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/test-kernal
  COMMAND ${ACME_PROGRAM} --strict-segments -f plain -o ${BRINVALE_TEST_DOS} test-dos.asm
  DEPENDS ${test_dos_sources}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/conformance/dos VERBATIM
  COMMENT "Assembling the conformance runner's test DOS")

set(BRINVALE_TEST_KERNAL ${CMAKE_BINARY_DIR}/test-kernal/kernal.rom)
set(BRINVALE_TEST_BASIC ${CMAKE_BINARY_DIR}/test-kernal/basic.rom)
set(free_kernal ${BRINVALE_TESTDATA_DIR}/roms-free/kernal_generic.rom)
set(free_basic ${BRINVALE_TESTDATA_DIR}/roms-free/basic_generic.rom)
if(NOT EXISTS ${free_kernal} OR NOT EXISTS ${free_basic})
  message(STATUS "No free ROMs in ${BRINVALE_TESTDATA_DIR}/roms-free: the test KERNAL and BASIC are not made")
  add_custom_target(brinvale_test_kernal DEPENDS ${BRINVALE_TEST_DOS})
  return()
endif()

set(kernal_source_dir ${CMAKE_SOURCE_DIR}/tests/conformance/kernal)
set(free_build DEV.210823.FC.1)
set(check_free_rom ${CMAKE_SOURCE_DIR}/cmake/CheckFreeRom.cmake)
add_custom_command(OUTPUT ${BRINVALE_TEST_KERNAL}
  COMMAND ${CMAKE_COMMAND} -DFREE_ROM=${free_kernal} -DPATCHED=KERNAL -DEXPECTED_BUILD=${free_build}
          -DEXPECTED_SHA256=88e86ed3d0c710edab8f90ad146faa8de1ead11f43494b176c7b54724ca721c6 -P ${check_free_rom}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/test-kernal
  COMMAND ${ACME_PROGRAM} -I ${BRINVALE_TESTDATA_DIR}/roms-free -f plain -o ${BRINVALE_TEST_KERNAL} test-kernal.asm
  DEPENDS ${kernal_source_dir}/test-kernal.asm ${free_kernal} ${check_free_rom}
  WORKING_DIRECTORY ${kernal_source_dir} VERBATIM
  COMMENT "Assembling the conformance runner's test KERNAL")
add_custom_command(OUTPUT ${BRINVALE_TEST_BASIC}
  COMMAND ${CMAKE_COMMAND} -DFREE_ROM=${free_basic} -DPATCHED=BASIC -DEXPECTED_BUILD=${free_build}
          -DEXPECTED_SHA256=54a1464b4b27c9dc61bbd62a818fdd12ec99af9089111005a5add0ad0e6bd5ec -P ${check_free_rom}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/test-kernal
  COMMAND ${ACME_PROGRAM} -I ${BRINVALE_TESTDATA_DIR}/roms-free -f plain -o ${BRINVALE_TEST_BASIC} test-basic.asm
  DEPENDS ${kernal_source_dir}/test-basic.asm ${kernal_source_dir}/test-basic-float.a
          ${kernal_source_dir}/test-basic-fout.a ${free_basic} ${check_free_rom}
  WORKING_DIRECTORY ${kernal_source_dir} VERBATIM
  COMMENT "Assembling the conformance runner's test BASIC")
add_custom_target(brinvale_test_kernal DEPENDS ${BRINVALE_TEST_KERNAL} ${BRINVALE_TEST_BASIC} ${BRINVALE_TEST_DOS})
