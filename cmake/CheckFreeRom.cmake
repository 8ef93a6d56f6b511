# cmake -DFREE_ROM=<file> -DEXPECTED_SHA256=<hash> -DEXPECTED_BUILD=<name> -DPATCHED=<KERNAL|BASIC>
#       -P CheckFreeRom.cmake
# Stops the build of the test KERNAL or BASIC when the free ROM is another build than the one its
# patches fit (cmake/TestKernal.cmake).
file(SHA256 ${FREE_ROM} hash)
if(NOT hash STREQUAL EXPECTED_SHA256)
  message(FATAL_ERROR "${FREE_ROM} is not the build the test ${PATCHED}'s patches fit (${EXPECTED_BUILD})")
endif()
