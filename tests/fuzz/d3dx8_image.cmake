# The image decoder behind texture creation from files in memory (BMP, PNG, JPEG).
korvelin_fuzz(fuzz_d3dx8_image SOURCE ${CMAKE_CURRENT_LIST_DIR}/ImageFuzz.cpp LIBS d3dx8)
