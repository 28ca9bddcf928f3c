korvelin_fuzz(fuzz_rc_script SOURCE ${CMAKE_CURRENT_LIST_DIR}/RcScriptFuzz.cpp LIBS rc_compiler)
