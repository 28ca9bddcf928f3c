/*
 * Formats a node reference as text and puts text on the Windows clipboard.
 */
#include "framework/views/NodeReferenceText.h"

#include "framework/views/INodeData.h"
#include "win32/kernel/Guid.h"
#include "win32/user/Clipboard.h"

CString FormatNodeReference(const NodeReference& reference)
{
    std::string id = korvelin::GuidToString(reference.id);
    CString text;
    // The record's own text member is left out; kind 2 and index 7 begin "*0;2;7;".
    text.Format("*0;%u;%u;%s;", reference.kind, reference.index, id.c_str());
    return text;
}

bool CopyTextToClipboard(HWND owner, const CString& text)
{
    if (!::OpenClipboard(owner)) return false;
    ::EmptyClipboard();
    // GetLength() leaves out the terminating zero that CF_TEXT requires, hence the extra byte.
    HANDLE block = korvelin::user::AllocClipboardData(static_cast<const char*>(text), static_cast<size_t>(text.GetLength()) + 1);
    // The block belongs to the clipboard from here on.
    bool stored = ::SetClipboardData(CF_TEXT, block) != nullptr;
    ::CloseClipboard();
    return stored;
}
