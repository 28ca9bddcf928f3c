# The geometry container reader with its compressed mesh records (meshes made on the memory
# Direct3D device of the render tests), and the same bytes as a single record.
korvelin_fuzz(fuzz_engine_geometry_container SOURCE ${CMAKE_CURRENT_LIST_DIR}/GeometryContainerFuzz.cpp
              LIBS engine_import)
if(TARGET fuzz_engine_geometry_container)
  target_sources(fuzz_engine_geometry_container PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render/MemoryDirect3D.cpp)
  target_include_directories(fuzz_engine_geometry_container PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/render)
endif()
