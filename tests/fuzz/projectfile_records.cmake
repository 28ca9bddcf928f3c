# The project reader's records (objects, materials, lights, animations, tagged blocks, images with
# JPEG-2000, views, light settings, environment, floor tables) on a started engine.
korvelin_fuzz(fuzz_projectfile_records SOURCE ${CMAKE_CURRENT_LIST_DIR}/ProjectRecordsFuzz.cpp
              LIBS projectfile engine_import)
if(TARGET fuzz_projectfile_records)
  target_sources(fuzz_projectfile_records PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render/MemoryDirect3D.cpp)
  target_include_directories(fuzz_projectfile_records PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render)
endif()
