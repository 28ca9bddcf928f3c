# The project's bzip2 decoder against libbz2: the same bytes where both take a stream, refused
# wherever the library refuses, and the same result on one thread and on three.
find_package(BZip2 REQUIRED)
korvelin_fuzz(fuzz_projectfile_bzip2 SOURCE ${CMAKE_CURRENT_LIST_DIR}/Bzip2DecoderFuzz.cpp LIBS projectfile BZip2::BZip2)
