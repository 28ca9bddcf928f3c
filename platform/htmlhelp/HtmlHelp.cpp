#include "htmlhelp/HtmlHelp.h"

HWND HtmlHelpA(HWND, LPCSTR, UINT, DWORD_PTR)
{
    return nullptr;
}
