# The cases that read the public processor test data (cmake/TestData.cmake): the functional image
# and
# the per-opcode vectors.
brinvale_testdata_cases(functional NEEDS cpu-functional/6502_functional_test.bin CASES
  FunctionalImage.*
  MicroOpFunctionalImage.*)
brinvale_testdata_cases(vectors NEEDS cpu-singlestep CASES
  AllOpcodes/SingleStepVectors.*
  AllOpcodes/MicroOpVectors.*)
