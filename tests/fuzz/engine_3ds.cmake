# The 3D Studio reader: the chunk tree, its meshes, materials, lights and keyframer nodes, the
# materials' descriptors and the keyframer's animation.
korvelin_fuzz(fuzz_engine_3ds SOURCE ${CMAKE_CURRENT_LIST_DIR}/Import3DSFuzz.cpp LIBS engine_import)
