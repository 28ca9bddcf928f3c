# The feature overlay reader (compressed records of feature values and embedded files) and the
# shell-link reader.
korvelin_fuzz(fuzz_framework_feature_table SOURCE ${CMAKE_CURRENT_LIST_DIR}/FeatureTableFuzz.cpp LIBS framework_core)
