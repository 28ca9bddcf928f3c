# The toolbar configuration file (".tbc"): chunks, user chunks and the layout section.
korvelin_fuzz(fuzz_toolbar_config SOURCE ${CMAKE_CURRENT_LIST_DIR}/ToolbarConfigFuzz.cpp LIBS framework_toolbars)
