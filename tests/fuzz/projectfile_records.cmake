# The project reader's records (objects, materials, lights, animations, tagged blocks, images with
# JPEG-2000, views, light settings, environment, floor tables) on a started engine. The engine
# services still to come are the tests' stand-ins.
korvelin_fuzz(fuzz_projectfile_records SOURCE ${CMAKE_CURRENT_LIST_DIR}/ProjectRecordsFuzz.cpp
              LIBS projectfile engine_import)
if(TARGET fuzz_projectfile_records)
  target_sources(fuzz_projectfile_records PRIVATE
                 ${PROJECT_SOURCE_DIR}/tests/engine/render/MemoryDirect3D.cpp
                 ${PROJECT_SOURCE_DIR}/tests/projectfile/EngineStandIns.cpp)
  target_include_directories(fuzz_projectfile_records PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render
                             ${PROJECT_SOURCE_DIR}/tests/projectfile)
endif()
