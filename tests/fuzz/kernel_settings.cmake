# The kernel's readers of settings files: INI files and the registry store.
korvelin_fuzz(fuzz_ini_file SOURCE ${CMAKE_CURRENT_LIST_DIR}/IniFileFuzz.cpp LIBS win32_kernel)
korvelin_fuzz(fuzz_registry_store SOURCE ${CMAKE_CURRENT_LIST_DIR}/RegistryStoreFuzz.cpp LIBS win32_kernel)
