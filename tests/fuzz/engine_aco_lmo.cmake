# The ACO/LMO reader and the object payloads of the chunked container: block table, checksum, raw
# object layout, embedded texture block, and the geometry the object builder prepares.
korvelin_fuzz(fuzz_engine_aco_lmo SOURCE ${CMAKE_CURRENT_LIST_DIR}/AcoLmoFuzz.cpp LIBS engine_import)
