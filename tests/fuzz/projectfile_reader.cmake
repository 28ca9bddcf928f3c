# The project reader end to end: a whole file (header, chunks with their checksums set right,
# records) into engine objects, lights and player records on a started engine.
korvelin_fuzz(fuzz_project_reader SOURCE ${CMAKE_CURRENT_LIST_DIR}/ProjectReaderFuzz.cpp LIBS projectfile engine_import)
if(TARGET fuzz_project_reader)
  target_sources(fuzz_project_reader PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render/MemoryDirect3D.cpp)
  target_include_directories(fuzz_project_reader PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render)
endif()
# The same reading on three threads: model builds and picture decoding on the workers, the
# textures made and the models taken back in record order, and bzip2 blocks decoded in parallel.
korvelin_fuzz(fuzz_project_reader_threads SOURCE ${CMAKE_CURRENT_LIST_DIR}/ProjectReaderFuzz.cpp LIBS projectfile engine_import)
if(TARGET fuzz_project_reader_threads)
  target_compile_definitions(fuzz_project_reader_threads PRIVATE KORVELIN_FUZZ_READ_THREADS=3)
  target_sources(fuzz_project_reader_threads PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render/MemoryDirect3D.cpp)
  target_include_directories(fuzz_project_reader_threads PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render)
endif()
# The program that writes a project seed with the engine and the project writer (objects sharing a
# model, part materials of an object's own, object lights and light groups); make_seeds.py in
# tests/fuzz/seeds runs it.
if(KORVELIN_TESTS AND NOT KORVELIN_FUZZ)
  add_executable(write_project_seeds ${CMAKE_CURRENT_LIST_DIR}/ProjectSeedWriter.cpp
                 ${PROJECT_SOURCE_DIR}/tests/engine/render/MemoryDirect3D.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/LeakSuppressions.cpp)
  target_link_libraries(write_project_seeds PRIVATE projectfile engine_import)
  target_include_directories(write_project_seeds PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform
                             ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/engine/render)
endif()
