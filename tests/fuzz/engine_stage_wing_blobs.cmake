# The stage-wing descriptor and placement blob readers.
korvelin_fuzz(fuzz_engine_stage_wing_blobs SOURCE ${CMAKE_CURRENT_LIST_DIR}/StageWingBlobFuzz.cpp LIBS engine_client)
