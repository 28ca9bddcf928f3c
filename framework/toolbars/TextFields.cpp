/*
 * Cuts single fields out of strings separated by line feeds.
 */
#include "framework/toolbars/TextFields.h"

bool AFGetTextField(const CString& text, int index, CString& field)
{
    field.Empty();
    int start = 0;
    // Each pass steps over one field: for "a\nbc\nd" and index 1, start becomes 2, end is 4 and
    // the field is "bc".
    for (int i = 0; i < index; ++i) {
        const int lf = text.Find('\n', start);
        if (lf < 0) return false;
        start = lf + 1;
    }
    const int end = text.Find('\n', start);
    field = end < 0 ? text.Mid(start) : text.Mid(start, end - start);
    return true;
}

CString AFGetTextFieldOrAll(const CString& text, int index)
{
    CString field;
    return AFGetTextField(text, index, field) ? field : text;
}
