// The writer's material sets and the textures they use: archives of the objects' materials, the
// list of images to store and the names they are stored under.
#include "projectfile/CMatReplacer.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/OutOfMemory.h"

#include "engine/core/LoadedPart_.h"
#include "engine/core/TextureFunctions.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/Material_.h"
#include "engine/render/Texture_.h"
#include "gdiplus/Gdiplus.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Guid.h"
#include "win32/kernel/ShellPath.h"

#include <memory>

namespace {

// The texture's registry name (the file its loader read); empty without one.
std::string RegistryName(Texture_* texture)
{
    char* location = nullptr;
    const HRESULT hr = LoadedPartGetNames(texture, nullptr, &location);
    // An empty result counts as "has no name", and IsImageRegistered then leaves the picture out.
    // Running short of memory must therefore throw here and not look like a nameless texture.
    ThrowIfOutOfMemory(hr);
    if (FAILED(hr) || !location)
        return {};
    // Frees the engine's string on leaving, after the returned std::string has taken its copy.
    const std::unique_ptr<char, void (*)(char*)> held(location, [](char* text) { FreeLoadedPartNames(nullptr, &text); });
    return location;
}

// The flag as exactly 0 or 1, so that it can be merged into an entry's persistentFlag. It starts
// at 0, which stands if the call writes nothing.
uint8_t TextureFlag(Texture_* texture)
{
    BYTE flag = 0;
    TextureGetFlag(texture, &flag);
    return flag ? 1 : 0;
}

uint8_t HasTransparency(Texture_* texture)
{
    BYTE transparent = 0;
    TextureHasTransparency(texture, &transparent);
    return transparent ? 1 : 0;
}

}  // namespace

// Gives the name a texture is stored under and returns true only if that is a new GUID name, which
// callers must then enter in the replacer. With any other naming the name is kept as it is, and a
// null name gives an empty one. For "C:\tex\wood.png", naming per folder looks up "C:\tex" and
// yields the GUID followed by "\wood.png"; naming per texture looks up the whole path and yields
// the GUID alone.
bool CP3DWriteCodec::StoredName(const char* name, std::string& stored)
{
    if (!name) {
        stored.clear();
        return false;
    }
    const uint32_t naming = m_params ? m_params->textureNaming : R3E_NAMES_KEEP;
    if (naming != R3E_NAMES_GUID_PER_FOLDER && naming != R3E_NAMES_GUID_PER_TEXTURE) {
        stored = name;
        return false;
    }
    const std::string text = name;
    std::string key = text;
    std::string file;
    if (naming == R3E_NAMES_GUID_PER_FOLDER) {
        // A slash separates only where there is no backslash at all: "a\b/c.png" splits into "a"
        // and "b/c.png".
        size_t separator = text.rfind('\\');
        if (separator == std::string::npos)
            separator = text.rfind('/');
        // Names without a folder, such as "wood.png", share the empty key and so one GUID.
        if (separator == std::string::npos || separator == 0) {
            key.clear();
            file = text;
        } else {
            key = text.substr(0, separator);
            file = text.substr(separator + 1);
        }
    }
    // The map outlives the call, so a key met again gets the GUID it had before, and all
    // references to one texture or folder stay in step.
    auto found = m_nameMap.find(key);
    if (found == m_nameMap.end()) {
        GUID guid = {};
        CoCreateGuid(&guid);
        found = m_nameMap.emplace(key, guid).first;
    }
    stored = korvelin::GuidToString(found->second);
    if (naming == R3E_NAMES_GUID_PER_FOLDER)
        stored += "\\" + file;
    return true;
}

// Takes the root off a network path when the parameters ask for it; other names come back
// unchanged. "\\srv\share\tex\wood.png" is cut back part by part to "\\srv\share", whose removal
// together with the separator after it leaves "tex\wood.png".
std::string CP3DWriteCodec::Trimmed(const std::string& name) const
{
    if (!m_params || !(m_params->flags & R3E_PARAMS_TRIM_NETWORK_ROOT) || m_params->keepNetworkNames ||
        !PathIsNetworkPathA(name.c_str()))
        return name;
    // Cut the last part off for as long as the shorter path keeps the root.
    std::string root = name;
    for (;;) {
        const size_t separator = root.find_last_of("\\/");
        if (separator == std::string::npos)
            break;
        const std::string shorter = root.substr(0, separator);
        if (shorter.empty() || !PathIsSameRootA(shorter.c_str(), root.c_str()))
            break;
        root = shorter;
    }
    // Nothing was cut off, so there is no remainder to return; the substr below would start past
    // the end of the name and throw.
    if (root.size() >= name.size())
        return name;
    return name.substr(root.size() + 1);
}

// Lists a picture without looking for duplicates: callers ask IsImageRegistered first. False only
// for an empty source name. A texture whose bitmap cannot be had is still listed, without a
// bitmap, unless memory was the reason, which throws.
bool CP3DWriteCodec::AddImage(const std::string& sourceName, const std::string& storedName, Texture_* texture,
                              uint8_t b, uint8_t a)
{
    if (sourceName.empty())
        return false;
    R3EImageEntry entry;
    entry.sourceName = Trimmed(sourceName);
    entry.storedName = storedName;
    Gdiplus::Bitmap* bitmap = nullptr;
    // The bitmap is the entry's once the list holds the entry.
    std::unique_ptr<Gdiplus::Bitmap> held;
    if (texture) {
        const HRESULT hr = TextureGetBitmap(texture, &bitmap);
        ThrowIfOutOfMemory(hr);
        if (SUCCEEDED(hr)) {
            held.reset(bitmap);
            entry.bitmap = bitmap;
            entry.width = bitmap->GetWidth();
            entry.height = bitmap->GetHeight();
        }
    }
    entry.texture = texture;
    entry.persistentFlag = texture ? TextureFlag(texture) : 0;
    entry.keepFromLossyA = a;
    entry.keepFromLossyB = b;
    m_images.push_back(entry);
    // Given up only after push_back has succeeded; had it thrown, the bitmap would still be freed
    // here.
    held.release();
    return true;
}

// Looks the texture up by its registry name and, if it is listed, merges this use's flags into the
// entry. Flags are only ever set: a picture first met as a reflection map with b = 0 and later as
// a transparent base texture ends with keepFromLossyB = 1. True means that the caller has nothing
// to add.
bool CP3DWriteCodec::IsImageRegistered(Texture_* texture, uint8_t b, uint8_t a)
{
    const std::string name = RegistryName(texture);
    if (name.empty())
        return true;  // a texture without a name cannot be found again: it is not stored
    // Trimmed as AddImage trims the names it lists, so that like is compared with like; the
    // comparison ignores case.
    const std::string source = Trimmed(name);
    for (R3EImageEntry& entry : m_images) {
        if (_mbsicmp(reinterpret_cast<const unsigned char*>(entry.sourceName.c_str()),
                     reinterpret_cast<const unsigned char*>(source.c_str())) != 0)
            continue;
        if (TextureFlag(texture))
            entry.persistentFlag |= 1;
        if (a)
            entry.keepFromLossyA = 1;
        if (b)
            entry.keepFromLossyB = 1;
        return true;
    }
    return false;
}

// Lists a texture used outside the materials, always with keepFromLossyA set. Where names are
// kept, StoredName adds nothing to the replacer, and IsImageRegistered is what catches a texture
// met again.
void CP3DWriteCodec::RegisterSceneTexture(CMatReplacer& replacer, Texture_* texture, const char* givenName)
{
    const std::string name = texture ? RegistryName(texture) : std::string();
    if (name.empty())
        return;
    if (!replacer.Contains(name)) {
        std::string stored;
        if (StoredName(name.c_str(), stored))
            replacer.Add(name, stored);
        const uint8_t b = HasTransparency(texture);
        if (!IsImageRegistered(texture, b, 1))
            AddImage(name, stored, texture, b, 1);
    }
    // The registry keeps its own spelling of the name; the blob asks for the one it was given.
    if (givenName && *givenName && name != givenName)
        replacer.Add(givenName, replacer.ReplaceName(name.c_str()));
}

// Returns the 1-based number of the object's material archive in m_materialArchives, or 0 when
// there is none. The textures are gone through first because saving takes the replacer, which must
// by then hold every new name.
uint32_t CP3DWriteCodec::GetMaterialSet(Object_* object)
{
    // What is made here goes however the collection ends; memory that runs out ends it
    // (std::bad_alloc) rather than leaving a material, picture or name out of the file.
    Material_** materials = nullptr;
    UINT count = 0;
    const HRESULT listed = ObjectGetPartMaterials(object, &materials, &count);
    if (FAILED(listed) || !materials || count == 0) {
        // The array is freed before the check below, which may throw.
        delete[] materials;
        ThrowIfOutOfMemory(listed);
        return 0;
    }
    const auto freeList = [count](Material_** list) { FreeMaterialList(&list, count); };
    const std::unique_ptr<Material_*, decltype(freeList)> heldList(materials, freeList);
    std::unique_ptr<CMatReplacer> ownReplacer = std::make_unique<CMatReplacer>();
    CMatReplacer* replacer = ownReplacer.get();
    CMatReplacer** holder = m_params ? m_params->replacerHolder : nullptr;
    if (holder) {
        // The caller's holder takes the new replacer over in place of its previous one, and it
        // lives on after this call. The raw pointer taken above stays valid either way; without a
        // holder the replacer goes at return.
        delete *holder;
        *holder = ownReplacer.release();
    }
    for (UINT i = 0; i < count; ++i) {
        Material_* material = materials[i];
        if (!material)
            continue;
        MaterialDescStruct_TYP* desc = nullptr;
        const HRESULT described = MaterialGetDesc(material, &desc);
        const std::unique_ptr<MaterialDescStruct_TYP, void (*)(MaterialDescStruct_TYP*)> heldDesc(
            desc, [](MaterialDescStruct_TYP* held) { FreeMaterialDesc(&held); });
        ThrowIfOutOfMemory(described);
        // A material without a description adds no textures here, but it stays in the list that is
        // archived.
        if (FAILED(described) || !desc)
            continue;
        // The base texture, the picture linked to the bump map and the reflection map.
        const struct {
            UINT slot;
            const char* name;
        } uses[3] = {{0, desc->baseTextureName}, {3, desc->bumpTextureName}, {1, desc->reflectionTextureName}};
        for (const auto& use : uses) {
            std::string stored;
            if (StoredName(use.name, stored))
                replacer->Add(use.name, stored);
            Texture_* texture = nullptr;
            const HRESULT got = MaterialGetTexture(material, use.slot, &texture);
            const std::unique_ptr<Texture_, void (*)(Texture_*)> heldTexture(
                texture, [](Texture_* held) { ReleaseTexture(&held); });
            ThrowIfOutOfMemory(got);
            if (SUCCEEDED(got) && texture) {
                // Only the base texture, slot 0, can set these flags: b for transparency, a for a
                // material with alpha test. The bump and reflection pictures pass 0 for both.
                const uint8_t b = use.slot == 0 ? HasTransparency(texture) : 0;
                const uint8_t a = use.slot == 0 && desc->alphaTest ? 1 : 0;
                // The lookup comes before the test of the name, so an entry already listed gets
                // this use's flags even where the description names no texture.
                if (!IsImageRegistered(texture, b, a) && use.name)
                    AddImage(use.name, stored, texture, b, a);
            }
        }
    }
    void* archive = nullptr;
    UINT size = 0;
    const HRESULT saved = SaveMaterialsToArchive(materials, count, &archive, &size, replacer);
    const std::unique_ptr<void, void (*)(void*)> heldArchive(archive, [](void* held) { FreeArray(&held); });
    ThrowIfOutOfMemory(saved);
    // With size 0 the block below is skipped and the object gets number 0.
    if (FAILED(saved))
        size = 0;
    uint32_t number = 0;
    if (archive && size) {
        const auto* bytes = static_cast<const uint8_t*>(archive);
        // Objects whose archives are equal byte for byte share one: a match at index 2 returns 3,
        // and only an archive not seen before is appended.
        std::vector<uint8_t> copy(bytes, bytes + size);
        for (size_t i = 0; i < m_materialArchives.size() && !number; ++i)
            if (m_materialArchives[i] == copy)
                number = uint32_t(i + 1);
        if (!number) {
            m_materialArchives.push_back(std::move(copy));
            number = uint32_t(m_materialArchives.size());
        }
    }
    return number;
}

// Adds one source name for each network root not yet in the list: of "\\srv\share\a.png" and
// "\\srv\share\b.png" only the first goes in, as its full path. Names that Trimmed has shortened
// are no longer network paths and are passed over.
void CP3DWriteCodec::CollectNetworkNames(ItolmVector<std::string>& list) const
{
    // The names go to the list only once they are all at hand and room is made for them: where
    // memory runs out, the list stays as it was.
    std::vector<std::string> added;
    // Looks through the names waiting to be added as well as the list, since two new pictures may
    // share a root.
    const auto known = [&](const std::string& name) {
        for (size_t i = 0; i < list.Size(); ++i)
            if (PathIsSameRootA(list.Element(i)->c_str(), name.c_str()))
                return true;
        for (const std::string& other : added)
            if (PathIsSameRootA(other.c_str(), name.c_str()))
                return true;
        return false;
    };
    for (const R3EImageEntry& entry : m_images)
        if (PathIsNetworkPathA(entry.sourceName.c_str()) && !known(entry.sourceName))
            added.push_back(entry.sourceName);
    if (added.empty())
        return;
    list.Reserve(list.Size() + added.size());
    for (std::string& name : added) {
        list.PushBack(std::string());  // an empty name takes no memory of its own
        *list.Element(list.Size() - 1) = std::move(name);
    }
}
