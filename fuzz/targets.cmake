# The fuzz targets of fuzz/targets.txt: built with libFuzzer by fuzz/, and
# replayed over their seeds in the test build by tests/. For each NAME,
# MEKURI_FUZZ_SEEDS_NAME is its folder of seeds and MEKURI_FUZZ_CHOICES_NAME
# the first bytes each seed is replayed after.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/targets.txt mekuri_fuzz_rows REGEX "^[a-z]")
set(MEKURI_FUZZ_TARGETS "")
foreach(row IN LISTS mekuri_fuzz_rows)
  string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 seeds)
  list(GET fields 3 choices)
  list(APPEND MEKURI_FUZZ_TARGETS ${name})
  set(MEKURI_FUZZ_SEEDS_${name} ${CMAKE_CURRENT_LIST_DIR}/${seeds})
  set(MEKURI_FUZZ_CHOICES_${name} ${choices})
endforeach()
