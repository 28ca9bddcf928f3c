# The Huffman code-table reader and item decoder of compressed meshes, and a build/write/read
# round trip over the input's bytes as items.
korvelin_fuzz(fuzz_engine_code_table SOURCE ${CMAKE_CURRENT_LIST_DIR}/CodeTableFuzz.cpp LIBS engine_import)
