# The roads of model files into engine models: the whole VRML import and the .x import, through
# the loader registry and the model-file entry on the memory Direct3D device of the render tests.
korvelin_fuzz(fuzz_vrml_import SOURCE ${CMAKE_CURRENT_LIST_DIR}/VrmlImportFuzz.cpp LIBS engine_import)
korvelin_fuzz(fuzz_xfile_import SOURCE ${CMAKE_CURRENT_LIST_DIR}/XFileImportFuzz.cpp LIBS engine_import)
foreach(t fuzz_vrml_import fuzz_xfile_import)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render/MemoryDirect3D.cpp)
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render)
  endif()
endforeach()
