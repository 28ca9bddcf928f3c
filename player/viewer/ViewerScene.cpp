/*
 * Manages the resources a scene must give back by hand: its background textures and its project
 * environment. SetBackgroundDesc takes its own texture references and points the stored
 * description at the scene's own array, so the caller's array may go afterwards. The destructor
 * releases textures and environment only.
 */
#include "player/viewer/ViewerScene.h"

#include "engine/render/Texture_.h"
#include "projectfile/ReadR3E.h"

ViewerScene::ViewerScene() = default;

ViewerScene::~ViewerScene()
{
    ReleaseBackgroundTextures();
    FreeEnvironment();
}

void ViewerScene::SetBackgroundDesc(const BackgroundDescStruct_TYP* desc)
{
    if (!desc)
        return;
    // Reference the new textures before the old ones go: they may be the same.
    std::vector<Texture_*> textures;
    if (desc->textures) {
        for (uint32_t i = 0; i < desc->textureCount; ++i) {
            Texture_* texture = desc->textures[i];
            if (texture)
                TextureAddRef(texture);
            // Null entries are kept so that the other textures keep their index.
            textures.push_back(texture);
        }
    }
    ReleaseBackgroundTextures();
    backgroundDesc = *desc;
    backgroundTextures = std::move(textures);
    // The count follows the copied array: a description with a null array and a count of 5 ends up
    // with 0.
    backgroundDesc.textureCount = static_cast<uint32_t>(backgroundTextures.size());
    backgroundDesc.textures = backgroundTextures.empty() ? nullptr : backgroundTextures.data();
}

void ViewerScene::ReleaseBackgroundTextures()
{
    for (Texture_* texture : backgroundTextures) {
        if (texture)
            ReleaseTexture(&texture);
    }
    backgroundTextures.clear();
    // The pointer led into the vector just cleared.
    backgroundDesc.textures = nullptr;
    backgroundDesc.textureCount = 0;
}

void ViewerScene::FreeEnvironment()
{
    if (!environment)
        return;
    // Must come before reset, which frees only the record itself.
    FreeR3EEnvironment(environment.get());
    environment.reset();
}
