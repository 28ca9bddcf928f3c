# The o2c reader: the outer head and the inflation, the object with its geometry streams and
# instance parts, the conversion with adjacency, and the geometry the object builder prepares.
korvelin_fuzz(fuzz_engine_o2c SOURCE ${CMAKE_CURRENT_LIST_DIR}/O2cFuzz.cpp LIBS engine_import)
