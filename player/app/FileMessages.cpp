#include "player/app/FileMessages.h"

#include "engine/import/ModelFileEntry.h"
#include "engine/import/ModelFileReason.h"
#include "framework/core/NumberFormatting.h"
#include "libs/scenegraph/ParseReason.h"
#include "projectfile/CP3DCodec.h"
#include "resources/resource.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/PathResolve.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using CyberX3D::ParseReason;

// The most arguments a reason of the VRML parser names.
constexpr size_t kModelReasonArguments = 4;

// The arguments of a reason that are numbers, by bit: 1 for %1, 2 for %2 and so on. Counts (limits,
// sizes) and indices into a file's lists alike are written with the user's thousands separator, as
// the line a reason is found at is, so that the numbers of one message read alike.
struct NumberArguments {
    int reason;
    unsigned arguments;
};
constexpr NumberArguments kNumberArguments[] = {
    {static_cast<int>(ParseReason::FileTooLarge), 2},
    {static_cast<int>(ParseReason::NestedTooDeep), 1},
    {static_cast<int>(ParseReason::TooManyNodes), 1},
    {static_cast<int>(ParseReason::ProtoExpansionsTooLarge), 1},
    {static_cast<int>(ParseReason::ImagePixelsMissing), 1 | 2 | 4},
    {static_cast<int>(ModelFileReason::DirectXNestedTooDeep), 1},
    {static_cast<int>(ModelFileReason::DirectXVertexOutOfRange), 2},
    {static_cast<int>(ModelFileReason::DirectXNormalOutOfRange), 1},
    {static_cast<int>(ModelFileReason::DirectXMaterialOutOfRange), 1},
    {static_cast<int>(ModelFileReason::DirectXMaterialsMissing), 1 | 2},
    {static_cast<int>(ModelFileReason::DirectXTooFewEntries), 2 | 4},
    {static_cast<int>(ModelFileReason::StudioCutOff), 1 | 2},
    {static_cast<int>(ModelFileReason::StudioFaceVertex), 2},
    {static_cast<int>(ModelFileReason::StudioGroupFace), 4},
};

bool IsNumberArgument(int reason, size_t index)
{
    for (const NumberArguments& entry : kNumberArguments)
        if (entry.reason == reason)
            return index < 32 && (entry.arguments >> index & 1) != 0;
    return false;
}

// The arguments that count what an index of the reason refers to (a mesh's vertices), said with
// the indices that are there: string `phrases` for none, the next for one and the one after for
// more (%1 the count, %2 the last index), so that an index equal to the count does not read as
// one of them.
struct CountWithIndices {
    int reason;
    size_t argument;
    UINT phrases;
};
constexpr CountWithIndices kCountsWithIndices[] = {
    {static_cast<int>(ModelFileReason::DirectXVertexOutOfRange), 2, IDS_HAS_VERTICES},
    {static_cast<int>(ModelFileReason::DirectXNormalOutOfRange), 1, IDS_HAS_NORMALS},
    {static_cast<int>(ModelFileReason::DirectXMaterialOutOfRange), 1, IDS_HAS_MATERIALS},
    {static_cast<int>(ModelFileReason::StudioFaceVertex), 2, IDS_HAS_VERTICES},
    {static_cast<int>(ModelFileReason::StudioGroupFace), 3, IDS_HAS_FACES},
};

// A number with the user's thousands separator.
CString NumberText(uint64_t value)
{
    CString number;
    FormatLocaleCount(value, number);
    return number;
}

CString CountWithIndicesText(UINT phrases, uint64_t count)
{
    CString text;
    if (count < 2) {
        text.LoadString(phrases + static_cast<UINT>(count));
        return text;
    }
    text.FormatMessage(phrases + 2, NumberText(count).GetString(), NumberText(count - 1).GetString());
    return text;
}

// An argument of a reason in the interface's words: a number with the user's thousands separator
// (a count where an index refers into it with the indices it allows), anything else (the file's
// words, UTF-8) in code page 1252.
std::string ArgumentText(int reason, size_t index, const std::string& argument)
{
    const bool digits = !argument.empty() && argument.size() <= 19 &&
                        argument.find_first_not_of("0123456789") == std::string::npos;
    if (!digits)
        return korvelin::Utf8ToAnsi(argument);
    const uint64_t value = std::strtoull(argument.c_str(), nullptr, 10);
    for (const CountWithIndices& entry : kCountsWithIndices)
        if (entry.reason == reason && entry.argument == index)
            return CountWithIndicesText(entry.phrases, value).GetString();
    if (IsNumberArgument(reason, index))
        return NumberText(value).GetString();
    return argument;
}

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

// Whether a name, told in code page 1252, may be one of the names on disk: the same letters, '?'
// standing for a character the code page lacks (what the conversion into it put there).
bool MayBeNameOnDisk(const std::string& windowsName, const std::string& diskName)
{
    const std::string converted = korvelin::Utf8ToAnsi(diskName);
    if (converted.size() != windowsName.size() || converted.find('?') == std::string::npos)
        return false;
    for (size_t i = 0; i < converted.size(); ++i)
        if (korvelin::Cp1252Upper(static_cast<unsigned char>(converted[i])) !=
            korvelin::Cp1252Upper(static_cast<unsigned char>(windowsName[i])))
            return false;
    return true;
}

// Whether a path that names nothing is the code page's form of one that names a file or folder:
// characters outside it were lost on the way into the program (the command line, a file dialog)
// and stand there as '?', which no Windows name holds.
bool NameLostCharacters(const char* path)
{
    if (!std::strchr(path, '?'))
        return false;
    const std::string host = korvelin::HostPathOf(path);
    if (host.empty() || host[0] != '/')
        return false;
    // The folders the path may lead through so far; a few, since each '?' could be more than one
    // name.
    constexpr size_t kMostWays = 64;
    std::vector<std::filesystem::path> ways = {"/"};
    size_t start = 1;
    while (start < host.size() && !ways.empty()) {
        size_t end = host.find('/', start);
        if (end == std::string::npos)
            end = host.size();
        // HostPathOf gives UTF-8; the comparison is in the code page the path came in.
        const std::string component = korvelin::Utf8ToAnsi(host.substr(start, end - start));
        start = end + 1;
        if (component.empty())
            continue;
        std::vector<std::filesystem::path> next;
        for (const std::filesystem::path& way : ways) {
            if (component.find('?') == std::string::npos) {
                std::error_code error;
                if (std::filesystem::exists(way / korvelin::AnsiToUtf8(component), error))
                    next.push_back(way / korvelin::AnsiToUtf8(component));
                continue;
            }
            std::error_code error;
            for (std::filesystem::directory_iterator entry(way, error), last; !error && entry != last;
                 entry.increment(error)) {
                if (next.size() < kMostWays && MayBeNameOnDisk(component, entry->path().filename().string()))
                    next.push_back(entry->path());
            }
        }
        ways = std::move(next);
    }
    return !ways.empty();
}

// Whether the open file begins as a project file does (its signature).
bool HasProjectSignature(HANDLE file)
{
    uint8_t head[16] = {};
    DWORD got = 0;
    if (!::ReadFile(file, head, sizeof head, &got, nullptr) || got != sizeof head)
        return false;
    uint8_t signature[16];
    R3ESignature(signature);
    return std::memcmp(head, signature, sizeof signature) == 0;
}

// The model-file entry's reasons for gzip data: whole sentences of their own.
bool IsCompressedFileReason(int reason)
{
    return reason >= static_cast<int>(ModelFileReason::EntryFirst) && reason < static_cast<int>(ModelFileReason::EntryEnd);
}

bool Says(const ModelLoadFailure* failure, ParseReason reason)
{
    return failure && failure->reason == static_cast<int>(reason);
}

// A size in GiB with two decimals and the user's decimal separator; above 1 GiB never as "1,00".
CString GibText(uint64_t bytes)
{
    const double gib = static_cast<double>(bytes) / double(uint64_t(1) << 30);
    double shown = std::round(gib * 100) / 100;
    if (shown <= 1.0 && gib > 1.0)
        shown = std::ceil(gib * 100) / 100;
    CString text;
    FormatLocaleDecimal(shown, 2, text);
    return text + " GiB";
}

// A VRML file over the parser's limit: how large it is, by the model-file entry's word where it
// gave the size, else as the file system tells.
CString VrmlOverLimit(const ModelLoadFailure& failure, uint64_t fileSize)
{
    uint64_t size = fileSize;
    if (failure.arguments.size() > 1 && !failure.arguments[1].empty()) {
        char* end = nullptr;
        const unsigned long long said = std::strtoull(failure.arguments[1].c_str(), &end, 10);
        if (end && *end == '\0')
            size = said;
    }
    CString reason;
    reason.FormatMessage(IDS_FILE_VRML_OVER_LIMIT, GibText(size).GetString());
    return reason;
}

// Why the file could not be opened, where the file system, the model reader or the project reader
// can tell; an unknown format otherwise. A file that begins as a project is told by the project
// reader's result; any other by the model-file entry's word, memory that did not suffice to map it
// making it a model too large for memory.
CString Reason(const char* path, const ModelLoadFailure* modelFailure, HRESULT projectResult)
{
    const DWORD attributes = ::GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Text(NameLostCharacters(path) ? IDS_FILE_NAME_OUTSIDE_CODE_PAGE : IDS_FILE_MISSING);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Text(IDS_FILE_IS_FOLDER);
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Text(IDS_FILE_NOT_OPENED);
    DWORD high = 0;
    const DWORD size = ::GetFileSize(file, &high);
    const bool project = HasProjectSignature(file);
    ::CloseHandle(file);
    if (size == 0 && high == 0)
        return Text(IDS_FILE_EMPTY);
    if (project)
        return Text(projectResult == E_OUTOFMEMORY ? IDS_FILE_TOO_LARGE : IDS_FILE_UNKNOWN_FORMAT);
    if (Says(modelFailure, ParseReason::FileTooLarge))
        return VrmlOverLimit(*modelFailure, uint64_t(high) << 32 | size);
    if (Says(modelFailure, ParseReason::OutOfMemory))
        return Text(IDS_FILE_MODEL_TOO_LARGE);
    if (modelFailure && IsCompressedFileReason(modelFailure->reason))
        return ModelLoadReasonText(*modelFailure);  // a sentence of its own: what the compressed file is
    if (modelFailure && (modelFailure->reason > 0 || !modelFailure->text.empty())) {
        // Said for the format whose reader refused the file, with the line where it is known.
        const CString why = ModelLoadReasonText(*modelFailure);
        UINT at = IDS_FILE_VRML_ERROR_AT;
        UINT anywhere = IDS_FILE_VRML_ERROR;
        switch (ModelFileReasonFormat(modelFailure->reason)) {
        case ModelFileFormat::DirectX:
            at = IDS_FILE_DIRECTX_ERROR_AT;
            anywhere = IDS_FILE_DIRECTX_ERROR;
            break;
        case ModelFileFormat::Studio3DS:
            at = anywhere = IDS_FILE_3DS_ERROR;
            break;
        default:
            break;
        }
        CString reason;
        if (modelFailure->line > 0 && at != anywhere) {
            reason.FormatMessage(at, NumberText(static_cast<uint64_t>(modelFailure->line)).GetString(), why.GetString());
        } else {
            reason.FormatMessage(anywhere, why.GetString());
        }
        return reason;
    }
    if (projectResult == E_OUTOFMEMORY)
        return Text(IDS_FILE_MODEL_TOO_LARGE);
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
            arguments[i] = ArgumentText(failure.reason, i, failure.arguments[i]);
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
    if (Says(modelFailure, ParseReason::NothingToDraw)) {
        // Read and understood, but nothing in it is drawn.
        message.FormatMessage(IDS_FILE_NOTHING_TO_SHOW, ShownName(path).GetString());
        return message + "\n\n" + Text(IDS_FILE_NOTHING_TO_SHOW_WHY);
    }
    if (modelFailure && ModelFileReasonSaysNothingToDraw(modelFailure->reason)) {
        // A DirectX or 3D Studio file without a mesh: its reason is the second line.
        message.FormatMessage(IDS_FILE_NOTHING_TO_SHOW, ShownName(path).GetString());
        return message + "\n\n" + ModelLoadReasonText(*modelFailure);
    }
    message.FormatMessage(IDS_FILE_NOT_READ, ShownName(path).GetString());
    return message + "\n\n" + Reason(path, modelFailure, projectResult);
}

CString PartlyReadProjectMessage(const char* path)
{
    CString message;
    message.FormatMessage(IDS_PROJECT_PARTLY_READ, ShownName(path).GetString());
    return message;
}
