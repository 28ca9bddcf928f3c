# The framework cache file reader: counts, lengths and chunks against the bytes there are; what it
# reads writes back to a file that reads the same.
korvelin_fuzz(fuzz_framework_cache_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/FrameworkCacheFileFuzz.cpp LIBS framework_core)
if(KORVELIN_TESTS AND NOT KORVELIN_FUZZ)
  # Targets that touch files move into a folder of their own: a corpus named relative to where
  # the target starts must still be read.
  add_test(NAME fuzz_framework_cache_file_relative_corpus
           COMMAND ${KORVELIN_TEST_RUNNER} $<TARGET_FILE:fuzz_framework_cache_file>
                   tests/fuzz/corpus/fuzz_framework_cache_file
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(fuzz_framework_cache_file_relative_corpus PROPERTIES LABELS fuzz TIMEOUT 300)
endif()
