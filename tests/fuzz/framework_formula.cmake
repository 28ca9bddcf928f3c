# The formula evaluator on any text, in the application's global scope, and the number-text
# stepping on any text and caret.
korvelin_fuzz(fuzz_framework_formula SOURCE ${CMAKE_CURRENT_LIST_DIR}/FormulaFuzz.cpp LIBS framework_core)
