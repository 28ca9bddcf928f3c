# The feature overlay reader (compressed records of feature values and embedded files) over the
# program's feature table, and the shell-link reader.
korvelin_fuzz(fuzz_framework_feature_table SOURCE ${CMAKE_CURRENT_LIST_DIR}/FeatureTableFuzz.cpp LIBS framework_core)
if(TARGET fuzz_framework_feature_table)
  korvelin_resources(fuzz_framework_feature_table ${CMAKE_CURRENT_LIST_DIR}/FeatureTable.rc)
endif()
