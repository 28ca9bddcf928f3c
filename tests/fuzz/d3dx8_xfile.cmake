# The .x file reader: header, decompression, both token encodings, the data-object parser and the
# mesh builder (everything that reads the file's bytes; the device only receives the result).
korvelin_fuzz(fuzz_d3dx8_xfile SOURCE ${CMAKE_CURRENT_LIST_DIR}/XFileFuzz.cpp LIBS d3dx8)
