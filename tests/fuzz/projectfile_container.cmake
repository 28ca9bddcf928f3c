# The project file container: header checks, stored and bzip2 chunks, CRCs, record framing.
korvelin_fuzz(fuzz_projectfile_container SOURCE ${CMAKE_CURRENT_LIST_DIR}/ProjectContainerFuzz.cpp LIBS projectfile)
