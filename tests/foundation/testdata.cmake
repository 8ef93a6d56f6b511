# The folder's data case asks for the test data itself.
brinvale_testdata_cases(testdata NEEDS . CASES Foundation.*)
