# The DO3D reader: inflation and the inner block, up to the merged parts.
korvelin_fuzz(fuzz_engine_do3d SOURCE ${CMAKE_CURRENT_LIST_DIR}/Do3dFuzz.cpp LIBS engine_import)
