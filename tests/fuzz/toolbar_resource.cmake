# The "AFTOOLBAR" resource reader: header, background lists and every record kind cut anywhere.
korvelin_fuzz(fuzz_toolbar_resource SOURCE ${CMAKE_CURRENT_LIST_DIR}/ToolbarResourceFuzz.cpp LIBS framework_toolbars)
