#include "player/app/FileMessages.h"

#include "resources/resource.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/PathResolve.h"

#include <string>

namespace {

// The file as the user named it on this system, rather than in the program's own form.
CString ShownName(const char* path)
{
    const korvelin::ResolvedPath resolved = korvelin::ResolvePath(path);
    if (resolved.host.empty())
        return path;
    return korvelin::Utf8ToAnsi(resolved.host).c_str();
}

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

// Why the file could not be opened, where the file system, the model reader or the project reader
// can tell; an unknown format otherwise.
CString Reason(const char* path, const char* modelError, int modelErrorLine, HRESULT projectResult)
{
    const DWORD attributes = ::GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Text(IDS_FILE_MISSING);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Text(IDS_FILE_IS_FOLDER);
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Text(IDS_FILE_NOT_OPENED);
    DWORD high = 0;
    const DWORD size = ::GetFileSize(file, &high);
    ::CloseHandle(file);
    if (size == 0 && high == 0)
        return Text(IDS_FILE_EMPTY);
    CString reason;
    if (modelError && *modelError) {
        if (modelErrorLine > 0) {
            const std::string line = std::to_string(modelErrorLine);
            reason.FormatMessage(IDS_FILE_VRML_ERROR_AT, line.c_str(), modelError);
        } else {
            reason.FormatMessage(IDS_FILE_VRML_ERROR, modelError);
        }
        return reason;
    }
    if (projectResult == E_OUTOFMEMORY)
        return Text(IDS_FILE_TOO_LARGE);
    return Text(IDS_FILE_UNKNOWN_FORMAT);
}

}  // namespace

CString UnreadableFileMessage(const char* path, const char* modelError, int modelErrorLine, HRESULT projectResult)
{
    CString message;
    message.FormatMessage(IDS_FILE_NOT_READ, ShownName(path).GetString());
    return message + "\n\n" + Reason(path, modelError, modelErrorLine, projectResult);
}

CString PartlyReadProjectMessage(const char* path)
{
    CString message;
    message.FormatMessage(IDS_PROJECT_PARTLY_READ, ShownName(path).GetString());
    return message;
}
