/*
 * Draws a model's current object with Direct3D 8: each part gets a material, render states and a
 * world matrix, then its triangles or outline lines. Draw makes these choices, and
 * DrawPartInstances or a progressive mesh issues the triangle calls, repeated for the object's
 * instances. Opaque parts come before translucent ones, so blending happens over finished
 * surfaces. Material variants, category codes and the pass settings decide blending, mirror
 * treatment and the stencil test. Device state outlives a part, so bindings, stencil and texture
 * stage are reset along the way.
 */
#include "engine/render/DeviceModelData.h"

#include "engine/core/AllGlobals_.h"
#include "engine/render/AnimationFunctions.h"
#include "engine/render/LightBufferRecord.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/Outlines.h"
#include "engine/render/ProgressiveMesh.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/TLXMesh_.h"
#include "engine/render/Texture_.h"
#include "engine/render/VisibilityQuery.h"

#include <algorithm>
#include <cstring>

namespace {

// Drops the low 12 bits of a category before it is compared: 0x5007 becomes 0x5000 and is found in
// kLevel1.
constexpr uint32_t kCategoryMask = 0xFFFFF000u;

// The sets of categories each level accepts as mirror surfaces; a level accepts those of the
// levels below it too.
constexpr uint32_t kLevel1[] = {0x80000000u, 0x5000, 0x11000, 0x13000};
constexpr uint32_t kLevel2[] = {0x2000, 0x3000, 0x6000};
constexpr uint32_t kLevel3[] = {0x8000, 0x9000, 0xA000, 0xB000, 0xE000, 0xF000};

// The set is taken by reference so that its length is deduced; a set can grow without a count to
// keep in step.
template <size_t N>
bool In(const uint32_t (&set)[N], uint32_t code)
{
    return std::find(std::begin(set), std::end(set), code) != std::end(set);
}

void Unbind(IDirect3DDevice8* device)
{
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
}

// The part's material after variant selection: the first variant with the key, else the first
// whose key agrees with the key under one of the masks, in mask order; else the material.
Material_* SelectVariant(Material_* material, const RenderParamsStruct_TYP* params)
{
    // A key of 0 means no selection, so variants are looked at only for a non-zero key.
    if (!material || !params || params->variantKey == 0 || material->m_variants.empty())
        return material;
    const uint32_t key = params->variantKey;
    for (const auto& variant : material->m_variants) {
        if (variant.second == key)
            return variant.first;
    }
    // The masks loosen the match step by step, so their order is their priority. With key 0x1234
    // and mask 0xFF00 a variant 0x1299 matches, as both reduce to 0x1200. A mask of 0 matches the
    // first variant.
    if (params->variantKeyList) {
        for (size_t m = 0; m < params->variantKeyList->Size(); ++m) {
            const uint32_t mask = *params->variantKeyList->Element(m);
            for (const auto& variant : material->m_variants) {
                if ((variant.second & mask) == (key & mask))
                    return variant.first;
            }
        }
    }
    return material;
}

bool HasTransparentTexels(Material_* material)
{
    return material && material->m_baseTexture && material->m_baseTexture->HasTransparentPixels();
}

// Copies 16-bit indices into the outline index buffer.
bool FillIndices(IDirect3DIndexBuffer8* buffer, const void* indices, UINT count)
{
    // The count is in indices of two bytes each. A null buffer, left when its creation failed,
    // gives false, and the caller then skips the lines. Every fill starts at offset 0, so a part's
    // lines must be drawn before the next fill.
    BYTE* bytes = nullptr;
    if (!buffer || !indices || count == 0 || FAILED(buffer->Lock(0, count * 2, &bytes, 0)))
        return false;
    std::memcpy(bytes, indices, size_t(count) * 2);
    buffer->Unlock();
    return true;
}

}  // namespace

// Both arrays are owned from here on. The mesh count is copied from the model, so the destructor
// can walk the arrays without touching the model; a null model gives a count of 0.
DeviceSpecificModelData_::DeviceSpecificModelData_(IDirect3DDevice8* device, Model_* model, TLXMesh_** meshes,
                                                   ProgressiveMesh** progressive)
    : m_device(device),
      m_meshes(meshes),
      m_meshCount(model ? model->m_meshCount : 0),
      m_progressive(progressive),
      m_model(model),
      m_fvf(model ? model->m_fvf : 0)
{
}

DeviceSpecificModelData_::~DeviceSpecificModelData_()
{
    if (m_meshes) {
        for (uint32_t i = 0; i < m_meshCount; ++i) {
            if (m_meshes[i])
                m_meshes[i]->Release();
        }
        delete[] m_meshes;
    }
    if (m_progressive) {
        for (uint32_t i = 0; i < m_meshCount; ++i) {
            if (m_progressive[i])
                m_progressive[i]->Release();
        }
        delete[] m_progressive;
    }
}

// Works out each part's material, state and matrix anew in every pass, because both the order of
// drawing and the choice of parts depend on them. Either argument may be null; without a pass
// there is no mirror plane and no final-pass sorting.
void DeviceSpecificModelData_::Draw(const RenderParamsStruct_TYP* params, const PassState* pass)
{
    Model_* model = m_model;
    Object_* object = model ? model->m_currentObject : nullptr;
    if (!object || !m_device || !object->m_world)
        return;
    IDirect3DDevice8* device = m_device;
    Material_* defaultMaterial = g_pAllGlobals ? *g_pAllGlobals->GetDefaultMaterial() : nullptr;
    const bool stretched = !object->m_stretches.empty();
    const bool forceTranslucent = object->m_transparentOverride != 0;
    const int32_t mode = model->m_drawMode;
    const bool depthOnly = params && params->depthOnlyObjects && params->depthOnlyObjects->Size() > 0;

    D3DXMATRIX world = *object->m_world;
    // A negative determinant means the world matrix itself mirrors the object. Reflecting at the
    // plane flips this again, so a mirrored object seen in a mirror counts as not mirrored. The
    // flag goes to the material and turns off the one-sided test below.
    bool mirrored = object->m_determinant < 0.0f;
    D3DXMATRIX reflection;
    const D3DXMATRIX* mirror = nullptr;
    if (pass && pass->mirrorPlane) {
        const D3DXPLANE plane(pass->mirrorPlane[0], pass->mirrorPlane[1], pass->mirrorPlane[2], pass->mirrorPlane[3]);
        D3DXMatrixReflect(&reflection, &plane);
        world = world * reflection;
        mirrored = !mirrored;
        mirror = &reflection;
    }

    // The level is set once, before any pass, so that all passes draw the same geometry. The
    // product is cut to a whole number: capacity 200 and factor 0.25 give level 50.
    if (m_progressive) {
        for (uint32_t i = 0; i < m_meshCount; ++i) {
            if (m_progressive[i])
                m_progressive[i]->SetLevel(static_cast<uint32_t>(float(m_progressive[i]->GetCapacity()) *
                                                                 model->m_lodFactor));
        }
    }

    // One index buffer, as large as the longest outline list, serves every outlined part.
    UINT need = 0;
    // A silhouette edge takes 2 indices and an outline entry 4. Ten edges in one part and six
    // entries in another need 20 and 24, so the buffer gets 24 indices, or 48 bytes. Negative
    // counts are taken as 0.
    for (uint32_t k = 0; k < model->m_partCount; ++k) {
        const ModelPart& part = model->m_parts[k];
        if (part.silhouetteEdges)
            need = std::max(need, UINT(std::max(part.silhouetteEdgeCount, 0)) * 2);
        if (part.outlineEntries)
            need = std::max(need, UINT(std::max(part.outlineCount, 0)) * 4);
    }
    IDirect3DIndexBuffer8* outlineIndices = nullptr;
    if (need > 0 && FAILED(device->CreateIndexBuffer(need * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &outlineIndices)))
        outlineIndices = nullptr;

    // Mode 6 stops after the opaque round. Mirror surfaces skip the translucency test there, so a
    // second round would only mark them again.
    const int outerPasses = mode == 6 ? 1 : 2;
    TLXMesh_* bound = nullptr;
    bool previousOutlined = false;
    for (int outer = 0; outer < outerPasses; ++outer) {
        // The second inner round repeats only parts with a two-sided material, or all of them when
        // the object is forced translucent. It starts after every part of the first round has been
        // handled.
        for (int inner = 0; inner < 2; ++inner) {
            // The streams are bound differently in the two inner rounds. Forgetting the bound mesh
            // forces a new bind even when the next part uses the same mesh.
            if (bound) {
                Unbind(device);
                bound = nullptr;
            }
            for (uint32_t k = 0; k < model->m_partCount; ++k) {
                const ModelPart& part = model->m_parts[k];
                if (part.faceCount <= 0)
                    continue;
                // In mode 3 the emitter part of a light object is left out while that same light
                // is the model's draw light; for other lights it is drawn.
                if (mode == 3 && part.emitter && object->m_light && object->m_light == model->m_drawLight)
                    continue;
                // This check also guards the progressive array, which is indexed with the same
                // mesh index further down.
                if (part.meshIndex < 0 || uint32_t(part.meshIndex) >= m_meshCount || !m_meshes[part.meshIndex])
                    continue;
                TLXMesh_* mesh = m_meshes[part.meshIndex];

                // The object's own material for the part wins over the part's, and the default
                // comes last. The variant is chosen from whichever was found. The result may still
                // be null, which counts as opaque with no flags.
                Material_* material = object->m_partMaterials ? object->m_partMaterials[k] : nullptr;
                if (!material)
                    material = part.material ? part.material : defaultMaterial;
                material = SelectVariant(material, params);
                const uint32_t flags = material ? material->m_flags : 0;

                // Two kinds of translucency are kept apart: alpha in the material or forced by the
                // object, and transparent texels in the base texture. Both blend, but only the
                // first turns off depth writing.
                bool alphaTranslucent = material && material->m_d3d.Diffuse.a != 1.0f;
                bool translucent;
                if (forceTranslucent) {
                    alphaTranslucent = true;
                    translucent = true;
                } else {
                    translucent = alphaTranslucent || HasTransparentTexels(material);
                }
                // The stencil pass marks every mirror surface's area, a translucent one's too:
                // its reflection is drawn there and the surface over it in the final pass.
                const bool marksMirror = mode == 6 && part.stencilReference != 0;
                // Round 0 drops translucent parts and round 1 opaque ones: for a translucent part
                // the comparison is true == true in round 0 and true == false in round 1.
                if (!marksMirror && translucent == (outer == 0))
                    continue;
                if (inner == 1 && !(flags & MATERIAL_TWO_SIDED) && !forceTranslucent)
                    continue;

                // In the final pass mirror surfaces blend yet still write depth. The two skip
                // flags let a caller draw the mirrors and the remaining parts in separate calls.
                if (params && pass && pass->finalPass &&
                    MaterialMatchesCategoryLevel(material, part.category, params->categoryLevel,
                                                 params->categoryThreshold)) {
                    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
                    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                    if (pass->skipMirrors)
                        continue;
                } else {
                    device->SetRenderState(D3DRS_ZWRITEENABLE, alphaTranslucent ? FALSE : TRUE);
                    device->SetRenderState(D3DRS_ALPHABLENDENABLE, translucent ? TRUE : FALSE);
                    if (pass && pass->finalPass && pass->skipOthers)
                        continue;
                }

                const bool outlined = part.silhouetteEdges || part.outlineEntries;
                ProgressiveMesh* progressive = m_progressive ? m_progressive[part.meshIndex] : nullptr;
                TLXMesh_* drawn = progressive && progressive->GetMesh() ? progressive->GetMesh() : mesh;
                // An outlined part may leave the outline index buffer bound, so a plain part after
                // it binds again even when the mesh is unchanged.
                if (mesh != bound || (previousOutlined && !outlined)) {
                    if (bound)
                        Unbind(device);
                    drawn->BindStreams(inner == 1);
                    bound = mesh;
                }
                previousOutlined = outlined;

                device->SetVertexShader(m_fvf);

                D3DXMATRIX partWorld = world;
                PartAnimation animation;
                // An animated part never takes the one-sided test, since that is in the other
                // branch. The node's matrix comes first in the product, moving the part within the
                // object before the object is placed. Without a node matrix the part stays at the
                // object's world. The flag behind animatedOut is only ever set to 1 here.
                if (part.animationTrack && model->m_animation) {
                    animation = {part.animationTrack, model->m_animation};
                    if (params && params->animatedOut)
                        *params->animatedOut = 1;
                    D3DXMATRIX* node = nullptr;
                    AnimationGetNodeMatrix(part.animationTrack,
                                           AnimationGetSequence(model->m_animation, object->m_animationVariant),
                                           object->m_animationTime, &node);
                    if (node)
                        partWorld = *node * world;
                } else if (part.oneSided && !mirrored && !stretched && !(flags & MATERIAL_TWO_SIDED) &&
                           !forceTranslucent) {
                    // The sign of the plane equation tells on which side the eye lies. For plane
                    // (0, 0, 1, -2) and eye (0, 0, 1) the result is -1 and the part is skipped; an
                    // eye exactly on the plane still draws it.
                    const float* e = model->m_eye;
                    const float d = part.plane[0] * e[0] + part.plane[1] * e[1] + part.plane[2] * e[2] + part.plane[3];
                    if (d < 0.0f)
                        continue;
                }
                device->SetTransform(D3DTS_WORLD, &partWorld);

                // Mode 8 draws opaque parts with an id material. Translucent ones are reported
                // visible straight away and not drawn, so they cannot cover the ids of parts
                // behind them.
                if (mode == 8 && params && params->visibilityQuery) {
                    auto* query = static_cast<VisibilityQuery*>(params->visibilityQuery);
                    if (translucent) {
                        query->MarkPartVisible(true, object, k);
                        continue;
                    }
                    material = query->GetIdMaterial(object, k, material);
                }

                // These defaults serve a part without a material: one pass and no pass object to
                // begin or end.
                int passes = 1;
                IPassInterface* passObject = nullptr;
                Texture_* lightBuffer =
                    object->m_lightBuffers && object->m_lightBuffers[k] ? object->m_lightBuffers[k]->texture : nullptr;
                if (material) {
                    uint8_t complete = 1;
                    passes = material->Apply(device, static_cast<MaterialValidationCache*>(model->m_drawContext),
                                             &passObject, mirrored ? 1 : 0, object, uint32_t(mode), params,
                                             lightBuffer, inner == 1 ? 1 : 0, pass && pass->finalPass ? 1 : 0,
                                             &complete);
                    // Draw only clears this flag, so one incomplete material is enough to mark the
                    // whole object.
                    if (!complete)
                        object->m_drawable = 0;
                }

                if (part.outlineEntries && params && (mode == 258 || mode == 259)) {
                    // Without drawOutlines a part with material alpha shows neither fill nor lines
                    // here. Transparent texels alone do not exclude a part.
                    if (params->drawOutlines || !alphaTranslucent) {
                        // Mode 259 keeps the material just applied. In mode 258 the fill is an
                        // opaque flat colour: the white ambient material takes on outlineAmbient,
                        // and the disabled stage keeps textures out.
                        if (mode != 259) {
                            device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
                            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                            D3DMATERIAL8 flat = {};
                            flat.Ambient = {1, 1, 1, 1};
                            device->SetMaterial(&flat);
                            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
                            device->SetRenderState(D3DRS_AMBIENT, params->outlineAmbient);
                        }
                        // The fill and the lines use the full mesh, whereas the streams bound
                        // above may belong to a progressive mesh.
                        mesh->BindStreams(false);
                        DrawPartInstances(mesh, k, object->m_instances, nullptr, false,
                                          depthOnly && IsCutOutCategory(part.category), 0, animation);
                        D3DMATERIAL8 line = {};
                        float rgba[4];
                        D3DColorToRgba(params->outlineColour, rgba);
                        // Emissive colour does not depend on lights, so the lines look the same
                        // under any lighting.
                        line.Emissive = {rgba[0], rgba[1], rgba[2], rgba[3]};
                        device->SetMaterial(&line);
                        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
                        if (FillIndices(outlineIndices, part.outlineEntries, UINT(part.outlineCount) * 4)) {
                            device->SetStreamSource(0, mesh->CurrentVertexBuffer(), model->m_vertexSize);
                            device->SetIndices(outlineIndices, 0);
                            DrawOutlineSegments(mesh, part);
                        }
                    }
                } else if (part.silhouetteEdges && (mode == 256 || mode == 257)) {
                    if (FillIndices(outlineIndices, part.silhouetteEdges, UINT(part.silhouetteEdgeCount) * 2)) {
                        device->SetStreamSource(0, mesh->CurrentVertexBuffer(), model->m_vertexSize);
                        device->SetIndices(outlineIndices, 0);
                        // The attribute range supplies only the vertex span here; the number of
                        // lines comes from the part's edge count.
                        const D3DXATTRIBUTERANGE* range = mesh->FindAttributeRange(k);
                        for (int i = 0; i < passes; ++i) {
                            if (passObject)
                                passObject->BeginPass(UINT(i));
                            if (range)
                                device->DrawIndexedPrimitive(D3DPT_LINELIST, range->VertexStart, range->VertexCount, 0,
                                                             UINT(part.silhouetteEdgeCount));
                        }
                        if (passObject)
                            passObject->EndPasses();
                    }
                } else {
                    const bool writeStencil = mode == 6 || mode == 7;
                    bool inside = pass && pass->insideOnly;
                    // While a reflection is drawn, the reference is that of the mirror being
                    // rendered; otherwise it is the part's own.
                    int32_t reference = pass && pass->mirrorPlane ? pass->stencilReference : part.stencilReference;
                    if (depthOnly) {
                        if (mode == 7) {
                            reference = 1;
                        } else if (IsCutOutCategory(part.category)) {
                            reference = 0;
                            inside = true;
                        }
                    }
                    if (mode == 7)
                        reference = 1;
                    for (int i = 0; i < passes; ++i) {
                        if (passObject)
                            passObject->BeginPass(UINT(i));
                        // A part with level of detail draws its current level, or nothing while none
                        // could be built.
                        if (progressive)
                            progressive->DrawInstanced(k, object->m_instances, mirror, writeStencil, inside,
                                                       reference, animation);
                        else
                            DrawPartInstances(mesh, k, object->m_instances, mirror, writeStencil, inside, reference,
                                              animation);
                    }
                    if (passObject)
                        passObject->EndPasses();
                }
                // Switches texturing off again so that this part's stage 0 setup does not carry
                // over to the next.
                device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
            }
        }
    }
    if (bound)
        Unbind(device);
    if (outlineIndices)
        outlineIndices->Release();
}

// Expects streams, vertex shader, material and the object's own world matrix to be set already.
// The first draw uses that matrix; each instance then replaces it. A part without an attribute
// range draws nothing.
void DrawPartInstances(TLXMesh_* mesh, uint32_t part, const std::vector<Object_*>& instances,
                       const D3DXMATRIX* mirror, bool writeStencil, bool insideStencil, int32_t reference,
                       const PartAnimation& animation)
{
    if (!mesh || !mesh->m_device)
        return;
    IDirect3DDevice8* device = mesh->m_device;
    // Pixels that fail the depth test keep their old value, so only the visible area of the part
    // is marked.
    if (writeStencil) {
        device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_STENCILREF, DWORD(reference));
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    }
    // Set after the write states and therefore overrides them: with both flags given, the stencil
    // is tested and not changed.
    if (insideStencil) {
        device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        device->SetRenderState(D3DRS_STENCILREF, DWORD(reference));
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    }
    if (const D3DXATTRIBUTERANGE* range = mesh->FindAttributeRange(part)) {
        // Direct3D wants a start index, not a face, hence the factor 3: FaceStart 10 begins at
        // index 30.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, range->VertexStart, range->VertexCount, range->FaceStart * 3,
                                     range->FaceCount);
        for (Object_* instance : instances) {
            if (!instance || !instance->m_world)
                continue;
            D3DXMATRIX world = *instance->m_world;
            if (animation.node && animation.animation) {
                D3DXMATRIX* node = nullptr;
                AnimationGetNodeMatrix(animation.node,
                                       AnimationGetSequence(animation.animation, instance->m_animationVariant),
                                       instance->m_animationTime, &node);
                if (node)
                    world = *node * world;
            }
            // The reflection comes last because the mirror plane is in world space; Draw builds
            // the object's own matrix in the same order.
            if (mirror)
                world = world * *mirror;
            device->SetTransform(D3DTS_WORLD, &world);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, range->VertexStart, range->VertexCount,
                                         range->FaceStart * 3, range->FaceCount);
        }
    }
    if (writeStencil || insideStencil)
        device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

// A value equal to the threshold passes. Category 0, level 0 and levels outside 1 to 3 never
// match.
bool MaterialMatchesCategoryLevel(const Material_* material, int32_t category, int32_t level, float threshold)
{
    if (!material || !(material->m_flags & MATERIAL_CATEGORY) || category == 0 || level == 0 ||
        threshold > material->m_categoryValue)
        return false;
    const uint32_t code = uint32_t(category) & kCategoryMask;
    switch (level) {
    case 1: return In(kLevel1, code);
    case 2: return In(kLevel1, code) || In(kLevel2, code);
    case 3: return In(kLevel1, code) || In(kLevel2, code) || In(kLevel3, code);
    default: return false;
    }
}

// Code 0x2000 is also in kLevel2, so a part can be both a cut-out and a mirror surface.
bool IsCutOutCategory(int32_t category)
{
    const uint32_t code = uint32_t(category) & kCategoryMask;
    return code == 0x2000 || code == 0x4000 || code == 0xC000 || code == 0xD000;
}

// 0x80FF0000 gives 1, 0, 0 and an alpha of 128 / 255, about 0.502.
void D3DColorToRgba(D3DCOLOR color, float rgba[4])
{
    rgba[0] = float((color >> 16) & 0xFF) / 255.0f;
    rgba[1] = float((color >> 8) & 0xFF) / 255.0f;
    rgba[2] = float(color & 0xFF) / 255.0f;
    rgba[3] = float((color >> 24) & 0xFF) / 255.0f;
}
