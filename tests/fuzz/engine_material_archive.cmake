# The material archive and material record readers: header, slot and name tables, every record
# version, names by index and inline, rules and packed stage records.
korvelin_fuzz(fuzz_engine_material_archive SOURCE ${CMAKE_CURRENT_LIST_DIR}/MaterialArchiveFuzz.cpp
              LIBS engine_render)
