# cmake -DFREE_KERNAL=<file> -DEXPECTED_SHA256=<hash> -DEXPECTED_BUILD=<name> -P CheckFreeKernal.cmake
# Stops the test KERNAL's build when the free KERNAL is another build than the one its patches fit
# (cmake/TestKernal.cmake).
file(SHA256 ${FREE_KERNAL} hash)
if(NOT hash STREQUAL EXPECTED_SHA256)
  message(FATAL_ERROR "${FREE_KERNAL} is not the build the test KERNAL's patches fit (${EXPECTED_BUILD})")
endif()
