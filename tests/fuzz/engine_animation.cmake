# The animation readers: the engine's animation blob and the embedded animation block.
korvelin_fuzz(fuzz_engine_animation SOURCE ${CMAKE_CURRENT_LIST_DIR}/AnimationFuzz.cpp LIBS engine_import)
