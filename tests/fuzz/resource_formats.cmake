korvelin_fuzz(fuzz_resource_formats SOURCE ${CMAKE_CURRENT_LIST_DIR}/ResourceFormatsFuzz.cpp LIBS win32_kernel)
