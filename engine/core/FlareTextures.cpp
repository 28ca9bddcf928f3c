// The built-in flare textures of the light flares: PNG resources of type "TexFile" in the program.
#include "engine/core/AllGlobals_.h"

#include "engine/core/TextureFunctions.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/Resources.h"

void AllGlobals_::LoadFlareTextures(std::vector<Texture_*>& list, const int* ids, int count)
{
    // A filled list is kept, so repeated calls load nothing. Failed entries count too: a list
    // holding only nulls is not tried again.
    if (!list.empty())
        return;
    const TextureCreateParamsStruct_TYP params = {0, 0, 0, 21, 4, 4, 0xFF000000};
    HMODULE module = GetModuleHandleA(nullptr);
    for (int i = 0; i < count; ++i) {
        Texture_* texture = nullptr;
        HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(ids[i]), "TexFile");
        if (resource) {
            HGLOBAL loaded = LoadResource(module, resource);
            const void* bytes = loaded ? LockResource(loaded) : nullptr;
            const DWORD size = SizeofResource(module, resource);
            if (bytes && size)
                CreateTextureFromMemory(bytes, size, &params, &texture, nullptr);
        }
        // Pushed even when the resource is missing, so that positions in the list keep matching
        // those in ids: without resource 201 the ring list still has three entries, with null in
        // the middle.
        list.push_back(texture);
    }
}

void AllGlobals_::LoadRingFlareTextures()
{
    static const int ids[] = {200, 201, 202};
    LoadFlareTextures(m_ringFlares, ids, 3);
}

void AllGlobals_::LoadSpotFlareTextures()
{
    static const int ids[] = {203, 204, 205, 206};
    LoadFlareTextures(m_spotFlares, ids, 4);
}

