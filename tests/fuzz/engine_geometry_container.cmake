# The geometry container reader with its compressed mesh records (meshes made on the memory
# Direct3D device of the render tests), and the same bytes as a single record.
korvelin_fuzz(fuzz_engine_geometry_container SOURCE ${CMAKE_CURRENT_LIST_DIR}/GeometryContainerFuzz.cpp
              LIBS engine_import)
if(TARGET fuzz_engine_geometry_container)
  target_sources(fuzz_engine_geometry_container PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render/MemoryDirect3D.cpp)
  target_include_directories(fuzz_engine_geometry_container PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render)
endif()
# The program that writes the target's seeds with the engine's own mesh encoder; make_seeds.py in
# tests/fuzz/seeds runs it.
if(KORVELIN_TESTS AND NOT KORVELIN_FUZZ)
  add_executable(write_geometry_seeds ${CMAKE_CURRENT_LIST_DIR}/GeometrySeedWriter.cpp
                 ${PROJECT_SOURCE_DIR}/tests/engine/render/MemoryDirect3D.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/LeakSuppressions.cpp)
  target_link_libraries(write_geometry_seeds PRIVATE engine_import)
  target_include_directories(write_geometry_seeds PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform
                             ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/engine/render)
endif()
