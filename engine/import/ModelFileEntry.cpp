#include "engine/import/ModelFileEntry.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/AllLoaders_.h"
#include "engine/core/BuiltinFileLoader.h"
#include "engine/core/LoaderRecords.h"
#include "engine/import/Do3dFormat.h"
#include "engine/import/EngineContainers.h"
#include "engine/import/FormatDetection.h"
#include "engine/import/Importer3DS.h"
#include "engine/import/ModelFileReaders.h"
#include "engine/import/VrmlImporter.h"
#include "engine/render/AnimationFunctions.h"
#include "engine/render/Material_.h"
#include "engine/render/Texture_.h"
#include "engine/import/ModelFileReason.h"
#include "engine/import/ModelLoadError.h"
#include "libs/scenegraph/ParserResult.h"
#include "libs/scenegraph/VRML97Parser.h"
#include "d3dx8/XFileFailure.h"
#include "win32/kernel/CRuntimeFiles.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/FileClock.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/PathResolve.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// useCache, allow3DS, allowVRML and allowExtraFormat of LoadModel.
const BYTE kDefaultLoadOptions[4] = {1, 1, 1, 1};

struct LoadOptions {
    BYTE useCache;
    BYTE allow3DS;
    BYTE allowVRML;
    BYTE allowExtraFormat;
    BYTE noSplit;
};

// Hands the model's folder to the texture and material loaders for the time of one load; every
// way out of the load clears it again.
class ModelDirectoryScope {
public:
    explicit ModelDirectoryScope(const char* name)
    {
        if (name[0] == '*')
            return;
        const std::string directory = ModelDirectoryOf(name);
        if (!directory.empty()) {
            SetTextureModelDir(directory.c_str());
            SetMaterialModelDir(directory.c_str());
        }
    }
    ~ModelDirectoryScope()
    {
        SetTextureModelDir(nullptr);
        SetMaterialModelDir(nullptr);
    }
    ModelDirectoryScope(const ModelDirectoryScope&) = delete;
    ModelDirectoryScope& operator=(const ModelDirectoryScope&) = delete;
};

// Bytes read whole from a file: none when it could not be read or memory did not suffice for it.
// Taken without throwing: a file of up to 4 GB may not fit, and the read-ahead then gives up.
// `stamped`: the file stood as `stamp` says from the read's beginning at `readAt` to its end.
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
    FileStamp stamp;
    int64_t readAt = 0;
    bool stamped = false;
};

// A VRML file that the read-ahead's parse refused for its text: which bytes (their fingerprint,
// and the file as it stood while they were read), and the parser's word.
struct RefusedVrml {
    ContentKey content;
    FileStamp stamp;
    int64_t readAt = 0;
    bool stamped = false;
    CyberX3D::ParserResult failure;
};

// Whether a parse failure is the text's own, so that the same bytes fail the same way again; not
// when memory or the temporary copy failed the parse at the time.
bool IsFailureOfTheText(const CyberX3D::ParserResult& failure)
{
    switch (failure.reason) {
    case CyberX3D::ParseReason::None:
    case CyberX3D::ParseReason::OutOfMemory:
    case CyberX3D::ParseReason::NoFileName:
    case CyberX3D::ParseReason::CannotOpenFile:
    case CyberX3D::ParseReason::CannotReadFile:
    case CyberX3D::ParseReason::CannotCreateTemporaryFile:
    case CyberX3D::ParseReason::CannotWriteTemporaryFile:
        return false;
    default:
        return true;
    }
}

// The model file that the read-ahead (PrepareModelFile) parsed while the engine started: its bytes
// and what its reader made of them. A load of the same bytes takes the parse instead of parsing
// again, or the parser's refusal of a VRML text (told by a fingerprint of the bytes, which are let
// go at once); other bytes (another file, or the file changed since) are parsed as usual. What no
// load took goes when the load ends, with the pictures read ahead.
class ParsedAhead {
public:
    static ParsedAhead& Instance()
    {
        static ParsedAhead parsed;
        return parsed;
    }

    // A read-ahead begins: loads wait for its parse until Finish.
    void Begin()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Clear();
        m_pending = true;
    }

    void Finish(FileBytes bytes, VrmlImporter* vrml, std::unique_ptr<Scene3DS> studio,
                std::optional<RefusedVrml> refused = std::nullopt)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Clear();
        m_bytes = std::move(bytes);
        m_vrml = vrml;
        m_studio = std::move(studio);
        m_refused = std::move(refused);
        m_pending = false;
        m_finished.notify_all();
    }

    // What the read-ahead made of exactly these bytes (the record's) as a VRML file: its parse in
    // *importer, or the parser's refusal in *failure (with *importer null); false when it parsed
    // other bytes or none. The refused bytes are told by the file they were read from where it
    // had settled and stands as it was: their fingerprint is then taken once, by the read-ahead.
    bool TakeVrml(const void* data, uint32_t size, const LoadRecord* record, VrmlImporter** importer,
                  CyberX3D::ParserResult* failure)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (Matches(guard, data, size) && m_vrml) {
            *importer = std::exchange(m_vrml, nullptr);
            return true;
        }
        if (m_refused && data && m_refused->content.size == size &&
            ((m_refused->stamped && BuiltinFileReadAsStamped(record, m_refused->stamp, m_refused->readAt)) ||
             m_refused->content == ContentKeyOf(data, size))) {
            *importer = nullptr;
            *failure = std::move(m_refused->failure);
            m_refused.reset();
            return true;
        }
        return false;
    }

    // The 3D Studio parse of exactly these bytes, or null.
    std::unique_ptr<Scene3DS> TakeStudio(const void* data, uint32_t size)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (!Matches(guard, data, size))
            return nullptr;
        return std::move(m_studio);
    }

    void Drop()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_finished.wait(guard, [this] { return !m_pending; });
        Clear();
    }

private:
    ParsedAhead() = default;
    ~ParsedAhead() { Clear(); }

    bool Matches(std::unique_lock<std::mutex>& guard, const void* data, uint32_t size)
    {
        m_finished.wait(guard, [this] { return !m_pending; });
        return (m_vrml || m_studio) && data && m_bytes.data && m_bytes.size == size &&
               std::memcmp(m_bytes.data.get(), data, size) == 0;
    }

    void Clear()
    {
        if (m_vrml)
            DestroyVrmlImporter(&m_vrml);
        if (m_studio)
            Free3DSScene(m_studio.get());
        m_studio.reset();
        m_refused.reset();
        m_bytes = FileBytes();
    }

    std::mutex m_lock;
    std::condition_variable m_finished;
    bool m_pending = false;
    FileBytes m_bytes;
    VrmlImporter* m_vrml = nullptr;
    std::unique_ptr<Scene3DS> m_studio;
    std::optional<RefusedVrml> m_refused;
};

struct ImporterScope {
    VrmlImporter** importer;
    ~ImporterScope() { DestroyVrmlImporter(importer); }
};

HRESULT Import3DSModel(const void* data, uint32_t size, LoadRecord* record, Model_** model)
{
    std::unique_ptr<Scene3DS> scene = ParsedAhead::Instance().TakeStudio(data, size);
    if (!scene) {
        scene = std::make_unique<Scene3DS>();
        ModelFileFailure failure;
        if (!Import3DS(data, size, scene.get(), &failure)) {
            // Refused: no model, and the reader's word for the caller.
            SetModelLoadError(failure);
            return S_OK;
        }
    }
    const HRESULT result = Build3DSModel(scene.get(), false, record, model);
    Free3DSScene(scene.get());
    return result;
}

HRESULT ImportVrmlModel(const void* data, uint32_t size, LoadRecord* record, Model_** model)
{
    VrmlImporter* importer = nullptr;
    CyberX3D::ParserResult failure;
    const bool readAhead = ParsedAhead::Instance().TakeVrml(data, size, record, &importer, &failure);
    if ((readAhead && !importer) || (!readAhead && !CreateVrmlImporter(data, size, &importer, &failure))) {
        // A file that does not parse is a failed load, and the parser's word is kept for the caller.
        SetModelLoadError(failure);
        return E_FAIL;
    }
    // The importer goes also when memory runs out while it builds.
    const ImporterScope scope{&importer};
    const HRESULT result = VrmlImporterBuildModel(importer, record, model);
    if ((result < 0 || !*model) && importer->m_builtFaceCount == 0) {
        // A file that parses but whose shapes give no face: nothing is drawn, and the caller is
        // told so rather than left to guess at the format.
        CyberX3D::ParserResult nothing;
        nothing.setReason(CyberX3D::ParseReason::NothingToDraw);
        SetModelLoadError(nothing);
    }
    DestroyVrmlImporter(&importer);
    return result;
}

// Whether a name ends with the extension, in any case.
bool HasExtension(const char* name, const char* extension)
{
    const size_t length = std::strlen(name);
    const size_t extensionLength = std::strlen(extension);
    return length >= extensionLength && _stricmp(name + length - extensionLength, extension) == 0;
}

// What the entry says of gzip data that a VRML file's name or head claims (.wrz or .wrl.gz, or a
// stream that begins with "#VRML"): a damaged stream, a VRML 97 file compressed, or a compressed
// file that holds no VRML 97 text. None for anything else.
ModelFileReason CompressedVrmlReason(const char* name, const void* data, uint32_t size)
{
    const std::optional<GzipContent> content = ReadGzipContent(data, size);
    if (!content)
        return ModelFileReason::None;
    const bool named = name && (HasExtension(name, ".wrz") || HasExtension(name, ".wrl.gz"));
    if (!named && !content->vrml)
        return ModelFileReason::None;
    if (!content->whole)
        return ModelFileReason::GzipDamaged;
    return content->vrml97 ? ModelFileReason::CompressedVrml : ModelFileReason::GzipWithoutVrml97;
}

// Recognises the record's bytes and hands them to their reader.
HRESULT BuildModel(const char* name, const LoadOptions& options, LoadRecord* record, Model_** model)
{
    const void* data = record->data;
    const uint32_t size = record->data ? record->size : 0;
    const bool noSplit = options.noSplit != 0;
    switch (DetectModelFileFormat(data, size)) {
    case ModelFileFormat::TL3D:
        return ReadTL3DContainer(data, size, noSplit, record, model);
    case ModelFileFormat::T3DD:
        return ReadT3DDContainer(data, size, name, noSplit, record, model);
    case ModelFileFormat::DO3D:
        return ReadDo3dModel(data, size, record, model);
    case ModelFileFormat::DirectX: {
        HRESULT status = E_FAIL;
        d3dx8::XFileFailure failure;
        *model = new (std::nothrow) Model_(data, size, record, &status, &failure);
        if (failure.problem != d3dx8::XFileProblem::None)
            SetModelLoadError(DirectXFileFailure(failure));
        return *model ? status : E_OUTOFMEMORY;
    }
    case ModelFileFormat::Studio3DS:
        if (!options.allow3DS)
            return MODEL_FORMAT_SWITCHED_OFF;
        return Import3DSModel(data, size, record, model);
    case ModelFileFormat::VRML:
        if (!options.allowVRML)
            return MODEL_FORMAT_SWITCHED_OFF;
        return ImportVrmlModel(data, size, record, model);
    case ModelFileFormat::ExtraFormat:
        // No format is assigned to the further slot.
        break;
    case ModelFileFormat::O2C:
        return LoadO2cModel(data, size, noSplit, record, model);
    case ModelFileFormat::ACO:
        return LoadAcoModel(data, size, noSplit, record, model);
    case ModelFileFormat::ChunkedObject:
        return ReadChunkedObjectContainer(data, size, name, noSplit, record, model);
    case ModelFileFormat::None: {
        // Not recognised; a 3D Studio file that was cut off is told as such, and so is a VRML file
        // compressed with gzip (or what stands in the place of one).
        ModelFileFailure failure;
        if (Is3DSFileCutOff(data, size, &failure)) {
            SetModelLoadError(failure);
        } else {
            const ModelFileReason compressed = CompressedVrmlReason(name, data, size);
            if (compressed != ModelFileReason::None)
                SetModelLoadError(ModelFileFailure{compressed, {}, 0});
        }
        break;
    }
    }
    return E_FAIL;
}

// The name the loaders know the record's resource by.
std::string ResolvedName(const LoadRecord& record, const char* requested)
{
    if (record.location)
        return record.location;
    return requested;
}

void LoadLevelsOfDetail(AllGlobals_& engine, const std::string& name, const LoadOptions& options, Model_* model)
{
    LoaderLODVector entries;
    if (engine.m_loaders.ListLevelsOfDetail(LOADER_TYPE_MODEL, name.c_str(), &entries) != 0)
        return;
    std::vector<LoaderLODStruct_TYP> sorted;
    for (size_t i = 0; i < entries.Size(); ++i) {
        // A size that cannot be ordered names no level.
        if (!std::isnan(entries.At(i).value))
            sorted.push_back(entries.At(i));
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const LoaderLODStruct_TYP& a, const LoaderLODStruct_TYP& b) { return a.value < b.value; });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const LoaderLODStruct_TYP& a, const LoaderLODStruct_TYP& b) { return a.value == b.value; }),
                 sorted.end());
    for (const LoaderLODStruct_TYP& entry : sorted) {
        Model_* level = nullptr;
        if (LoadModelEx(entry.name.c_str(), options.useCache, options.allow3DS, options.allowVRML,
                        options.allowExtraFormat, options.noSplit, &level, 1, 1) != 0 ||
            !level)
            continue;
        // A model listed as its own level of detail would keep itself alive.
        if (level == model) {
            level->Release();
            continue;
        }
        model->m_levelsOfDetail.emplace_back(level, entry.value);
    }
}

void LoadAlternatives(AllGlobals_& engine, const std::string& name, const LoadOptions& options, Model_* model)
{
    LoaderAlternativeVector entries;
    if (engine.m_loaders.ListAlternatives(LOADER_TYPE_MODEL, name.c_str(), &entries) != 0)
        return;
    for (size_t i = 0; i < entries.Size(); ++i) {
        const LoaderAlternativeStruct_TYP& entry = entries.At(i);
        Model_* variant = nullptr;
        if (LoadModelEx(entry.name.c_str(), options.useCache, options.allow3DS, options.allowVRML,
                        options.allowExtraFormat, options.noSplit, &variant, 0, 1) != 0 ||
            !variant)
            continue;
        if (variant == model) {
            variant->Release();
            continue;
        }
        model->m_variants.emplace_back(variant, entry.value);
    }
}

// Gives a record back that yielded no model, together with whatever was built from it.
void DiscardRecord(AllGlobals_& engine, LoadRecord* record, Model_* model)
{
    if (model && model->m_record != record)
        model->Release();
    engine.m_loaders.Unload(record);
}

// The names of the pictures that the materials of a VRML or 3D Studio file name for their base,
// reflection and bump textures; none for other files.
// The parse is kept in *vrml or *studio for the load that follows (also when naming the pictures
// fails on the way); a VRML parse that failed leaves the parser's word in *vrmlFailure.
std::vector<std::string> PictureNamesOf(const void* data, uint32_t size, VrmlImporter** vrml,
                                        CyberX3D::ParserResult* vrmlFailure, std::unique_ptr<Scene3DS>* studio)
{
    std::vector<std::string> names;
    switch (DetectModelFileFormat(data, size)) {
    case ModelFileFormat::VRML: {
        VrmlImporter* importer = nullptr;
        if (CreateVrmlImporter(data, size, &importer, vrmlFailure)) {
            *vrml = importer;
            names = VrmlTexturePictureNames(*importer);
        }
        break;
    }
    case ModelFileFormat::Studio3DS: {
        auto scene = std::make_unique<Scene3DS>();
        if (Import3DS(data, size, scene.get())) {
            *studio = std::move(scene);
            for (const Material3DS& material : (*studio)->materials)
                for (const Map3DS* map : {&material.texture, &material.reflection, &material.bump})
                    if (!map->fileName.empty())
                        names.push_back(map->fileName);
        } else {
            Free3DSScene(scene.get());
        }
        break;
    }
    default:
        break;
    }
    return names;
}

// The bytes of a file named as the engine's own loader names files; none when it cannot be read.
FileBytes ReadWholeFile(const std::string& name)
{
    FileBytes bytes;
    void* data = nullptr;
    uint32_t size = 0;
    char* location = nullptr;
    if (ReadFileToBlob("", "", name.c_str(), &data, &size, &location) == 0 && data) {
        bytes.data.reset(static_cast<uint8_t*>(data));
        bytes.size = size;
    } else {
        delete[] static_cast<unsigned char*>(data);
    }
    delete[] location;
    return bytes;
}

// The bytes of the model file when it may be a VRML or 3D Studio file (told by its first bytes, so
// that a large file of another kind, such as a project, is not read twice); none otherwise.
FileBytes ReadModelFileWithPictures(const std::string& name)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(korvelin::OpenFile(name.c_str(), "rb"), &std::fclose);
    if (!file)
        return {};
    uint8_t head[6] = {};
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head)
        return {};
    const unsigned id = head[0] | head[1] << 8;
    if (id != 0x4D4D && id != 0xC23D && std::memcmp(head, "#VRML", 5) != 0)
        return {};
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return {};
    const long size = std::ftell(file.get());
    if (size <= 0 || static_cast<unsigned long>(size) > UINT32_MAX || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return {};
    // A VRML file the parser refuses is not read; the load says why.
    if (std::memcmp(head, "#VRML", 5) == 0 && static_cast<unsigned long>(size) > CyberX3D::VRML97Parser::kMaxFileSize)
        return {};
    FileBytes bytes;
    bytes.readAt = korvelin::FileClockNow();
    const bool stamped = FileStampOf(fileno(file.get()), &bytes.stamp);
    bytes.data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!bytes.data || std::fread(bytes.data.get(), 1, static_cast<size_t>(size), file.get()) != static_cast<size_t>(size))
        return {};
    bytes.size = static_cast<uint32_t>(size);
    FileStamp after;
    bytes.stamped = stamped && FileStampOf(fileno(file.get()), &after) && after == bytes.stamp;
    return bytes;
}

// Decodes the pictures the model file names, found beside it as the engine's own loader finds
// them there. Where memory does not suffice, it gives up: the load then reads, parses and decodes
// for itself, and says what it could not do.
void PreparePicturesOf(const std::string& path)
{
    FileBytes model;
    VrmlImporter* vrml = nullptr;
    std::unique_ptr<Scene3DS> studio;
    std::vector<std::string> names;
    std::optional<RefusedVrml> refused;
    try {
        model = ReadModelFileWithPictures(path);
        CyberX3D::ParserResult failure;
        names = PictureNamesOf(model.data.get(), model.size, &vrml, &failure, &studio);
        // A text the parser refused is refused again: the load takes the refusal instead of
        // copying and parsing the file a second time.
        if (!vrml && model.data && IsVrmlData(model.data.get(), model.size) && IsFailureOfTheText(failure))
            refused = RefusedVrml{ContentKeyOf(model.data.get(), model.size), model.stamp, model.readAt,
                                  model.stamped, std::move(failure)};
    } catch (...) {
        if (vrml)
            DestroyVrmlImporter(&vrml);
        if (studio)
            Free3DSScene(studio.get());
        // The load waits for the parse until it is finished, also with nothing.
        ParsedAhead::Instance().Finish({}, nullptr, nullptr);
        return;
    }
    // The load may take the parse as soon as it is made; the pictures follow. Bytes that gave no
    // parse serve no load and go at once, so that the load has their memory to read the file.
    if (!vrml && !studio)
        model = FileBytes();
    ParsedAhead::Instance().Finish(std::move(model), vrml, std::move(studio), std::move(refused));
    std::string directory = ModelDirectoryOf(path.c_str());
    if (names.empty() || directory.empty())
        return;
    if (directory.back() != '\\' && directory.back() != '/')
        directory += '\\';
    std::set<std::string> seen;
    for (std::string name : names) {
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const size_t lastBackslash = name.rfind('\\');
        if (lastBackslash != std::string::npos)
            name.erase(0, lastBackslash + 1);
        if (name.empty() || name[0] == '*' || !seen.insert(name).second)
            continue;
        FileBytes picture = ReadWholeFile(directory + name);
        if (picture.data)
            AddPictureAhead(std::move(picture.data), picture.size);
    }
}

// Pictures decoded ahead for a load (PrepareModelFile) that it did not take go when it ends, with
// the levels of detail and alternatives it loads.
class PicturesAheadScope {
public:
    PicturesAheadScope() { ++t_depth; }
    ~PicturesAheadScope()
    {
        if (--t_depth == 0) {
            DropPicturesAhead();
            ParsedAhead::Instance().Drop();
        }
    }
    PicturesAheadScope(const PicturesAheadScope&) = delete;
    PicturesAheadScope& operator=(const PicturesAheadScope&) = delete;

private:
    static thread_local int t_depth;
};

thread_local int PicturesAheadScope::t_depth = 0;

// What a failed load leaves for GetLastModelLoadError: memory that ran out is said as such where
// the reader did not say more, and a file named in the failure is the one the load was asked for.
void NoteModelLoadFailure(const char* name, HRESULT result)
{
    if (result == E_OUTOFMEMORY && !HasModelLoadError()) {
        CyberX3D::ParserResult failure;
        failure.setReason(CyberX3D::ParseReason::OutOfMemory);
        SetModelLoadError(failure);
    }
    NameModelLoadErrorFile(name);
}

}  // namespace

void PrepareModelFile(const char* name)
{
    if (!name || !*name || name[0] == '*')
        return;
    ParsedAhead::Instance().Begin();
    try {
        const std::string path(name);
        PreparePicturesAhead([path] { PreparePicturesOf(path); });
    } catch (...) {
        // No thread (or no memory for its start): nothing is read ahead, and no load may wait for
        // a parse.
        ParsedAhead::Instance().Finish({}, nullptr, nullptr);
    }
}

std::string ModelDirectoryOf(const char* name)
{
    const char* separator = std::strrchr(name, '\\');
    if (!separator)
        separator = std::strrchr(name, '/');
    if (separator)
        return std::string(name, static_cast<size_t>(separator - name));
    char current[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    return std::string(current, length);
}

HRESULT LoadModel(const char* name, Model_** model)
{
    return LoadModelEx(name, kDefaultLoadOptions[0], kDefaultLoadOptions[1], kDefaultLoadOptions[2],
                       kDefaultLoadOptions[3], 0, model, 0, 0);
}

namespace {

// A record being built into a model: given back, with whatever was built of it, unless the load
// keeps it.
class RecordInBuild {
public:
    RecordInBuild(AllGlobals_& engine, LoadRecord* record) : m_engine(engine), m_record(record) {}
    ~RecordInBuild()
    {
        if (m_record)
            DiscardRecord(m_engine, m_record, m_model);
    }
    RecordInBuild(const RecordInBuild&) = delete;
    RecordInBuild& operator=(const RecordInBuild&) = delete;

    Model_** Model() { return &m_model; }
    // The model now answers for the record.
    Model_* Keep()
    {
        m_record = nullptr;
        return std::exchange(m_model, nullptr);
    }

private:
    AllGlobals_& m_engine;
    LoadRecord* m_record;
    Model_* m_model = nullptr;
};

// A model handed out by the load: its reference goes unless the caller gets it.
struct ModelReference {
    Model_* model;
    ~ModelReference()
    {
        if (model)
            model->Release();
    }
};

HRESULT LoadModelUnguarded(AllGlobals_& engine, const char* name, const LoadOptions& options,
                           BYTE skipLevelsOfDetail, BYTE skipAlternatives, Model_** model)
{
    ModelDirectoryScope directory(name);
    // The model's file and the pictures beside it are looked up on one walk to their folder.
    korvelin::PathLookupScope lookups;

    LoadRecord* record = nullptr;
    const int loaded = engine.m_loaders.LoadResource(LOADER_TYPE_MODEL, name, options.useCache != 0, &record);
    if (loaded != 0 || !record) {
        NoteModelLoadFailure(name, loaded);
        return loaded != 0 ? loaded : E_FAIL;
    }

    ModelReference result{nullptr};
    bool fromCache = false;
    HRESULT hr = S_OK;
    if (record->part) {
        // Built before: the registry has added a reference for this caller.
        result.model = dynamic_cast<Model_*>(record->part);
        if (!result.model) {
            record->part->Release();
            return E_FAIL;
        }
        fromCache = true;
    } else {
        RecordInBuild build(engine, record);
        hr = BuildModel(name, options, record, build.Model());
        if (hr < 0 || !*build.Model()) {
            // Also a recognised file that its reader rejected: its bytes are not kept.
            NoteModelLoadFailure(name, hr);
            return hr < 0 ? hr : S_OK;
        }
        result.model = build.Keep();
    }

    // A model from the cache has its lists from its first load; they are filled only when empty.
    const std::string resolved = ResolvedName(*record, name);
    if (!skipLevelsOfDetail && !(fromCache && !result.model->m_levelsOfDetail.empty()))
        LoadLevelsOfDetail(engine, resolved, options, result.model);
    if (!skipAlternatives && !(fromCache && !result.model->m_variants.empty()))
        LoadAlternatives(engine, resolved, options, result.model);
    *model = std::exchange(result.model, nullptr);
    return hr;
}

}  // namespace

HRESULT LoadModelEx(const char* name, BYTE useCache, BYTE allow3DS, BYTE allowVRML, BYTE allowExtraFormat,
                    BYTE noSplit, Model_** model, BYTE skipLevelsOfDetail, BYTE skipAlternatives)
{
    PicturesAheadScope picturesAhead;
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return E_FAIL;
    if (!model || !name)
        return E_INVALIDARG;
    *model = nullptr;
    ClearModelLoadError();
    if (!*name)
        return E_FAIL;
    const LoadOptions options = {useCache, allow3DS, allowVRML, allowExtraFormat, noSplit};
    HRESULT hr = E_OUTOFMEMORY;
    bool ranOut = false;
    try {
        hr = LoadModelUnguarded(*engine, name, options, skipLevelsOfDetail, skipAlternatives, model);
    } catch (const std::bad_alloc&) {
        // Whatever was made on the way has gone with the unwinding.
        ranOut = true;
    }
    if (ranOut) {
        try {
            NoteModelLoadFailure(name, E_OUTOFMEMORY);
        } catch (const std::bad_alloc&) {
            // The result says it: memory ran out.
        }
        return E_OUTOFMEMORY;
    }
    if (*model)
        // What a level of detail or an alternative could not read does not concern this model.
        ClearModelLoadError();
    return hr;
}

HRESULT CreateModelFromBlob(const void* data, uint32_t size, BYTE noSplit, Animation_* animation, Model_** model)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!data || size == 0 || !model)
        return E_INVALIDARG;
    HRESULT status = E_FAIL;
    *model = new (std::nothrow) Model_(noSplit != 0, data, size, animation, nullptr, &status);
    return *model ? status : E_OUTOFMEMORY;
}

HRESULT ModelGetTaggedBlocks(Model_* model, ModelTaggedBlock** blocks, uint32_t* count)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!model || !blocks)
        return E_INVALIDARG;
    *blocks = nullptr;
    if (!count)
        return E_INVALIDARG;
    *count = static_cast<uint32_t>(model->m_taggedBlocks.size());
    *blocks = model->m_taggedBlocks.empty() ? nullptr : model->m_taggedBlocks.data();
    return S_OK;
}

HRESULT ModelAddTaggedBlock(Model_* model, const ModelTaggedBlock* block)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!model || !block)
        return E_INVALIDARG;
    if (block->tag != kEmbeddedAnimationTag) {
        model->SetExtraData(block->tag, block->data, block->data ? block->size : 0);
        return S_OK;
    }
    if (block->size && block->data) {
        Animation_* animation = nullptr;
        if (CreateAnimationFromEmbeddedBlock(block->data, block->size, &animation) && animation)
            model->SetAnimation(animation);
        if (animation)
            ReleaseAnimationRef(&animation);
    }
    return S_OK;
}
