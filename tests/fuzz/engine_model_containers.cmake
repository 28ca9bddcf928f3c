# Model-file recognition and the layout of the engine's containers (TL3D, T3DD with its material
# list, the chunked object container).
korvelin_fuzz(fuzz_engine_model_containers SOURCE ${CMAKE_CURRENT_LIST_DIR}/ModelContainersFuzz.cpp LIBS engine_import)
