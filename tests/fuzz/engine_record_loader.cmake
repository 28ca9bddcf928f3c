# The record blob reader of the scene extensions: the record index and strings by number.
korvelin_fuzz(fuzz_engine_record_loader SOURCE ${CMAKE_CURRENT_LIST_DIR}/RecordLoaderFuzz.cpp LIBS engine_client)
