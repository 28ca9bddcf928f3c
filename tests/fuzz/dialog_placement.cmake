# The stored window placement of a framework dialog: any settings text parses or is refused.
korvelin_fuzz(fuzz_dialog_placement SOURCE ${CMAKE_CURRENT_LIST_DIR}/DialogPlacementFuzz.cpp LIBS framework_dialogs)
