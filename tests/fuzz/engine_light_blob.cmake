# The "TVLG" light blob reader: tag, stated size against the bytes there are, every field.
korvelin_fuzz(fuzz_engine_light_blob SOURCE ${CMAKE_CURRENT_LIST_DIR}/LightBlobFuzz.cpp LIBS engine_core)
