// The writer's material sets and the textures they use: archives of the objects' materials, the
// list of images to store and the names they are stored under.
#include "projectfile/CMatReplacer.h"
#include "projectfile/CP3DWriteCodec.h"

#include "engine/core/LoadedPart_.h"
#include "engine/core/TextureFunctions.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/Material_.h"
#include "engine/render/Texture_.h"
#include "gdiplus/Gdiplus.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Guid.h"
#include "win32/kernel/ShellPath.h"


namespace {

// The texture's registry name (the file its loader read); empty without one.
std::string RegistryName(Texture_* texture)
{
    char* location = nullptr;
    if (FAILED(LoadedPartGetNames(texture, nullptr, &location)) || !location)
        return {};
    std::string name = location;
    FreeLoadedPartNames(nullptr, &location);
    return name;
}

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
        size_t separator = text.rfind('\\');
        if (separator == std::string::npos)
            separator = text.rfind('/');
        if (separator == std::string::npos || separator == 0) {
            key.clear();
            file = text;
        } else {
            key = text.substr(0, separator);
            file = text.substr(separator + 1);
        }
    }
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
    if (root.size() >= name.size())
        return name;
    return name.substr(root.size() + 1);
}

bool CP3DWriteCodec::AddImage(const std::string& sourceName, const std::string& storedName, Texture_* texture,
                              uint8_t b, uint8_t a)
{
    if (sourceName.empty())
        return false;
    R3EImageEntry entry;
    entry.sourceName = Trimmed(sourceName);
    entry.storedName = storedName;
    Gdiplus::Bitmap* bitmap = nullptr;
    if (texture && SUCCEEDED(TextureGetBitmap(texture, &bitmap))) {
        entry.bitmap = bitmap;
        entry.width = bitmap->GetWidth();
        entry.height = bitmap->GetHeight();
    }
    entry.texture = texture;
    entry.persistentFlag = texture ? TextureFlag(texture) : 0;
    entry.keepFromLossyA = a;
    entry.keepFromLossyB = b;
    m_images.push_back(entry);
    return true;
}

bool CP3DWriteCodec::IsImageRegistered(Texture_* texture, uint8_t b, uint8_t a)
{
    const std::string name = RegistryName(texture);
    if (name.empty())
        return true;  // a texture without a name cannot be found again: it is not stored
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

uint32_t CP3DWriteCodec::GetMaterialSet(Object_* object)
{
    Material_** materials = nullptr;
    UINT count = 0;
    if (FAILED(ObjectGetPartMaterials(object, &materials, &count)) || !materials || count == 0) {
        delete[] materials;
        return 0;
    }
    auto* replacer = new CMatReplacer;
    CMatReplacer** holder = m_params ? m_params->replacerHolder : nullptr;
    if (holder) {
        delete *holder;
        *holder = replacer;
    }
    for (UINT i = 0; i < count; ++i) {
        Material_* material = materials[i];
        MaterialDescStruct_TYP* desc = nullptr;
        if (!material || FAILED(MaterialGetDesc(material, &desc)) || !desc)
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
            if (SUCCEEDED(MaterialGetTexture(material, use.slot, &texture)) && texture) {
                const uint8_t b = use.slot == 0 ? HasTransparency(texture) : 0;
                const uint8_t a = use.slot == 0 && desc->alphaTest ? 1 : 0;
                if (!IsImageRegistered(texture, b, a) && use.name)
                    AddImage(use.name, stored, texture, b, a);
                ReleaseTexture(&texture);
            }
        }
        FreeMaterialDesc(&desc);
    }
    void* archive = nullptr;
    UINT size = 0;
    if (FAILED(SaveMaterialsToArchive(materials, count, &archive, &size, replacer)))
        size = 0;
    if (!holder)
        delete replacer;
    uint32_t number = 0;
    if (archive && size) {
        const auto* bytes = static_cast<const uint8_t*>(archive);
        std::vector<uint8_t> copy(bytes, bytes + size);
        for (size_t i = 0; i < m_materialArchives.size() && !number; ++i)
            if (m_materialArchives[i] == copy)
                number = uint32_t(i + 1);
        if (!number) {
            m_materialArchives.push_back(std::move(copy));
            number = uint32_t(m_materialArchives.size());
        }
    }
    FreeArray(&archive);
    FreeMaterialList(&materials, count);
    return number;
}

void CP3DWriteCodec::CollectNetworkNames(ItolmVector<std::string>& list) const
{
    // The names go to the list only once they are all at hand and room is made for them: where
    // memory runs out, the list stays as it was.
    std::vector<std::string> added;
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
