# The VRML 97 parser: tokens, values, DEF/USE, PROTO expansion and ROUTEs, then the graph walk,
# world transforms and the IndexedFaceSet triangles of whatever parsed.
korvelin_fuzz(fuzz_scenegraph_parser SOURCE ${CMAKE_CURRENT_LIST_DIR}/SceneGraphParserFuzz.cpp LIBS scenegraph)
