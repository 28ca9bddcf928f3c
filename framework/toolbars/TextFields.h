// Command and caption strings hold several texts separated by line feeds: the status prompt, the
// tooltip and a title or button text.
#pragma once

#include "mfc/StringT.h"

// The field with the 0-based index; false (and an empty field) when the text has fewer fields.
bool AFGetTextField(const CString& text, int index, CString& field);
// The field, or the whole text when it has fewer fields.
CString AFGetTextFieldOrAll(const CString& text, int index);
