# The "TVBG" background blob reader: tag, stated fixed part against the bytes there are, the names.
korvelin_fuzz(fuzz_engine_background_blob SOURCE ${CMAKE_CURRENT_LIST_DIR}/BackgroundBlobFuzz.cpp LIBS engine_render)
