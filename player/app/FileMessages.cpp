#include "player/app/FileMessages.h"

#include "engine/import/ModelFileEntry.h"
#include "resources/resource.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/PathResolve.h"

#include <string>

namespace {

// The most arguments a reason of the VRML parser names.
constexpr size_t kModelReasonArguments = 4;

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
CString Reason(const char* path, const ModelLoadFailure* modelFailure, HRESULT projectResult)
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
    if (modelFailure && (modelFailure->reason > 0 || !modelFailure->text.empty())) {
        const CString why = ModelLoadReasonText(*modelFailure);
        CString reason;
        if (modelFailure->line > 0) {
            const std::string line = std::to_string(modelFailure->line);
            reason.FormatMessage(IDS_FILE_VRML_ERROR_AT, line.c_str(), why.GetString());
        } else {
            reason.FormatMessage(IDS_FILE_VRML_ERROR, why.GetString());
        }
        return reason;
    }
    if (projectResult == E_OUTOFMEMORY)
        return Text(IDS_FILE_TOO_LARGE);
    return Text(IDS_FILE_UNKNOWN_FORMAT);
}

}  // namespace

ModelLoadFailure LastModelLoadFailure()
{
    ModelLoadFailure failure;
    failure.text = GetLastModelLoadError(&failure.line);
    const char* arguments[kModelReasonArguments] = {};
    const char* token = nullptr;
    failure.reason = GetLastModelLoadReason(arguments, kModelReasonArguments, &token);
    for (const char* argument : arguments)
        failure.arguments.push_back(argument ? argument : "");
    failure.token = token ? token : "";
    return failure;
}

CString ModelLoadReasonText(const ModelLoadFailure& failure)
{
    // The file's words are UTF-8; the interface's text is code page 1252.
    CString reason;
    CString pattern;
    if (failure.reason > 0 && pattern.LoadString(IDS_MODEL_REASON_FIRST + static_cast<UINT>(failure.reason))) {
        std::string arguments[kModelReasonArguments];
        for (size_t i = 0; i < kModelReasonArguments && i < failure.arguments.size(); ++i)
            arguments[i] = korvelin::Utf8ToAnsi(failure.arguments[i]);
        reason.FormatMessage(pattern.GetString(), arguments[0].c_str(), arguments[1].c_str(), arguments[2].c_str(),
                             arguments[3].c_str());
    } else {
        // Said as the reader said it, place and all.
        return korvelin::Utf8ToAnsi(failure.text).c_str();
    }
    if (failure.token.empty())
        return reason;
    CString placed;
    placed.FormatMessage(IDS_MODEL_REASON_AT_TOKEN, reason.GetString(), korvelin::Utf8ToAnsi(failure.token).c_str());
    return placed;
}

CString UnreadableFileMessage(const char* path, const ModelLoadFailure* modelFailure, HRESULT projectResult)
{
    CString message;
    message.FormatMessage(IDS_FILE_NOT_READ, ShownName(path).GetString());
    return message + "\n\n" + Reason(path, modelFailure, projectResult);
}

CString PartlyReadProjectMessage(const char* path)
{
    CString message;
    message.FormatMessage(IDS_PROJECT_PARTLY_READ, ShownName(path).GetString());
    return message;
}
