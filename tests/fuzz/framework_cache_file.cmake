# The framework cache file reader: counts, lengths and chunks against the bytes there are; what it
# reads writes back to a file that reads the same.
korvelin_fuzz(fuzz_framework_cache_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/FrameworkCacheFileFuzz.cpp LIBS framework_core)
