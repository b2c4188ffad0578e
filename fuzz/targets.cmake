# The fuzz targets, each fuzz/NAME.cpp: built with libFuzzer by fuzz/, and
# replayed over the seeds in the test build by tests/.
set(MEKURI_FUZZ_TARGETS run_fuzz read_sizes_fuzz lists_fuzz)
