# The stored layout of a dialog container: any blob reads as far as it makes sense or is refused.
korvelin_fuzz(fuzz_dialog_container_layout SOURCE ${CMAKE_CURRENT_LIST_DIR}/DialogContainerLayoutFuzz.cpp
              LIBS framework_dialogs)
