# The project reader end to end: a whole file (header, chunks with their checksums set right,
# records) into engine objects, lights and player records on a started engine.
korvelin_fuzz(fuzz_project_reader SOURCE ${CMAKE_CURRENT_LIST_DIR}/ProjectReaderFuzz.cpp LIBS projectfile engine_import)
if(TARGET fuzz_project_reader)
  target_sources(fuzz_project_reader PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render/MemoryDirect3D.cpp)
  target_include_directories(fuzz_project_reader PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render)
endif()
