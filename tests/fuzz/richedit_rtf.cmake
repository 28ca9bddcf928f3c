# The RTF reader with its picture decoders, and the layout of what it reads.
korvelin_fuzz(fuzz_richedit_rtf SOURCE ${CMAKE_CURRENT_LIST_DIR}/RtfFuzz.cpp LIBS richedit)
