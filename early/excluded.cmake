# Current module sources the early core leaves out, as paths relative to the source root.
#
# A file listed here is compiled for brinvale_core only. List a file when the early core has no
# counterpart for it at all (a replaced file needs no entry: early/<module>/<Name>.cpp of the same
# name takes its place by itself). Give the reason beside each entry.
set(BRINVALE_EARLY_EXCLUDED
)
