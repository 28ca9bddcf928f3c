// What hosts put into the current scene (objects, lights, search paths, accepted producers) and
// how they tune it (animation clock, sink and hooks, render flags, background, fog, statistics).
#include "engine/core/Light_.h"
#include "engine/core/MaterialFunctions.h"
#include "engine/import/Animation_.h"
#include "engine/render/Fog_.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Texture_.h"
#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "win32/kernel/VectorRoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Decides by the model behind the object. An object whose model can't be had counts as not
// animated. The answer has to stay the same while the object is in the scene, because adding calls
// BeginAnimation and removing calls EndAnimation on the strength of it.
bool tolm3DViewerImpl::IsAnimated(Object_* object) const
{
    Model_* model = nullptr;
    if (ObjectGetModel(object, &model) < 0 || !model)
        return false;
    Animation_* animation = nullptr;
    ModelGetAnimation(model, &animation);
    // Noted before the release, which is given the pointer's address.
    const bool animated = animation != nullptr;
    ReleaseAnimation(&animation);
    ReleaseModel(&model);
    return animated;
}

// Makes room for count more entries before anything is added, so the push_back in AddObjectToScene
// has no need to allocate and an add can't stop halfway. Needs a current scene; the callers check
// for one.
bool tolm3DViewerImpl::ReserveObjects(size_t count)
{
    try {
        korvelin::ReserveMore(m_currentScene->objects, count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Needs a current scene, a non-null object and room reserved beforehand. Each entry has its own
// reference and its own BeginAnimation call, so an object added twice counts twice in both.
void tolm3DViewerImpl::AddObjectToScene(Object_* object)
{
    m_currentScene->objects.push_back(object);
    ObjectAddRef(object);
    if (IsAnimated(object))
        BeginAnimation();
}

// Takes the entry out but doesn't release its reference; that falls to the caller. The index must
// be valid.
void tolm3DViewerImpl::DetachObjectEntry(size_t index)
{
    std::vector<Object_*>& objects = m_currentScene->objects;
    // Asked while the entry's reference still keeps the object alive.
    if (IsAnimated(objects[index]))
        EndAnimation();
    objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(index));
}

namespace {

// The object's placement multiplied by the matrix (16 floats).
void PlaceObject(Object_* object, const float* matrix)
{
    D3DXMATRIX placement;
    // An object whose placement can't be read stays where it is.
    if (ObjectGetTransform(object, &placement) < 0)
        return;
    D3DXMATRIX extra;
    std::memcpy(&extra, matrix, sizeof extra);
    D3DXMATRIX result;
    // The order matters: the object's own placement acts first, then the extra matrix. An object
    // moved to x = 2 and then given a matrix that doubles sizes ends up at x = 4.
    D3DXMatrixMultiply(&result, &placement, &extra);
    ObjectSetTransform(object, &result);
}

}  // namespace

// True also covers having nothing to do; false means that memory for the list ran short. The
// caller keeps its own references.
bool tolm3DViewerImpl::AddObjects(Object_** objects, uint32_t count, const float* matrix)
{
    ViewerScene* scene = m_currentScene;
    if (!scene || !objects || count == 0)
        return true;
    // Done before the first object is touched, so on failure no object has been moved or added.
    if (!ReserveObjects(count))
        return false;
    // Has to be noted before the loop fills the list.
    const bool wasEmpty = scene->objects.empty();
    for (uint32_t i = 0; i < count; ++i) {
        Object_* object = objects[i];
        if (!object)
            continue;
        if (matrix)
            PlaceObject(object, matrix);
        AddObjectToScene(object);
    }
    scene->viewUpdateNeeded = 1;
    // Only the first objects to enter an empty scene trigger the automatic fit. Later additions
    // leave the camera where the user put it and just redraw.
    if (wasEmpty && scene->autoFit)
        FitAll();
    else
        RenderNow();
    // Shadows computed earlier don't include the new objects, so the job is reset and run again.
    if (scene->shadows) {
        m_shadowJob->Reset();
        m_shadowJob->Run(this);
    }
    return true;
}

// The counterpart of AddObjects for a list, used for the objects of a project. The list keeps its
// references, and the scene adds one for each entry it takes.
bool tolm3DViewerImpl::AddObjectList(ItolmVector<Object_*>* list, const float* matrix)
{
    ViewerScene* scene = m_currentScene;
    if (!scene || !list || list->Size() == 0)
        return true;
    if (!ReserveObjects(list->Size()))
        return false;
    const bool wasEmpty = scene->objects.empty();
    for (size_t i = 0; i < list->Size(); ++i) {
        // Element gives the address of the slot, hence the dereference.
        Object_* object = *list->Element(i);
        if (!object)
            continue;
        if (matrix)
            PlaceObject(object, matrix);
        AddObjectToScene(object);
    }
    scene->viewUpdateNeeded = 1;
    if (wasEmpty && scene->autoFit)
        FitAll();
    return true;
}

bool tolm3DViewerImpl::RemoveAllObjects()
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return false;
    for (Object_*& object : scene->objects) {
        if (!object)
            continue;
        // Must come before the release, which may destroy the object.
        if (IsAnimated(object))
            EndAnimation();
        ReleaseObject(&object);
    }
    // The references are gone by now, so this only drops the entries.
    scene->objects.clear();
    return true;
}

// Removes every scene entry of each listed object and returns true only if each of the count
// entries was found. For {A, null} with A in the scene, A is removed but the result is false, as 1
// of 2 was found. Naming A twice also gives false, since the second turn finds nothing.
bool tolm3DViewerImpl::RemoveObjects(Object_** objects, uint32_t count)
{
    ViewerScene* scene = m_currentScene;
    if (!scene || !objects || count == 0)
        return true;
    uint32_t removed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Object_* object = objects[i];
        if (!object)
            continue;
        // Every entry held a reference; the last one goes back through the caller's entry.
        bool found = false;
        // The index moves on only past entries that stay. After a removal the next entry has slid
        // into position j and must be looked at too.
        for (size_t j = 0; j < scene->objects.size();) {
            if (scene->objects[j] != object) {
                ++j;
                continue;
            }
            DetachObjectEntry(j);
            // With two entries of the same object, the first pass only sets found and the second
            // releases one reference. The remaining one goes through the caller's array below, so
            // the object stays alive while the loop still uses it.
            if (found) {
                Object_* extra = object;
                ReleaseObject(&extra);
            }
            found = true;
        }
        if (!found)
            continue;
        ++removed;
        ReleaseObject(&objects[i]);
    }
    return removed == count;
}

// Takes out only the first entry, so an object added twice is still in the scene once. The release
// works on the local copy of the pointer; the caller's own variable isn't changed, but it may no
// longer point to a living object unless the caller has a reference.
bool tolm3DViewerImpl::RemoveObject(Object_* object)
{
    ViewerScene* scene = m_currentScene;
    if (!scene || !object)
        return false;
    auto it = std::find(scene->objects.begin(), scene->objects.end(), object);
    if (it == scene->objects.end())
        return false;
    DetachObjectEntry(static_cast<size_t>(it - scene->objects.begin()));
    ReleaseObject(&object);
    return true;
}

bool tolm3DViewerImpl::AddLights(Light_** lights, uint32_t count)
{
    ViewerScene* scene = m_currentScene;
    if (!scene || !lights || count == 0)
        return true;
    // Null entries are skipped. A light listed twice gets two entries and two references, which
    // RemoveLights relies on.
    for (uint32_t i = 0; i < count; ++i) {
        if (!lights[i])
            continue;
        scene->lights.push_back(lights[i]);
        LightAddRef(lights[i]);
    }
    return true;
}

bool tolm3DViewerImpl::ClearLights()
{
    if (m_currentScene)
        m_currentScene->lights.clear();
    return true;
}

bool tolm3DViewerImpl::RemoveLights(Light_** lights, uint32_t count)
{
    ViewerScene* scene = m_currentScene;
    if (!scene || !lights || count == 0)
        return true;
    uint32_t removed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Light_* light = lights[i];
        if (!light)
            continue;
        // std::remove moves the lights that stay to the front and returns their new end. For [A,
        // B, A] without A, B is in front and two leftover slots follow: the loop starts at the
        // second of them and releases one reference, and the other goes back through lights[i].
        const auto end = std::remove(scene->lights.begin(), scene->lights.end(), light);
        if (end == scene->lights.end())
            continue;
        // Every entry held a reference; the last one goes back through the caller's entry.
        for (auto extra = end + 1; extra < scene->lights.end(); ++extra) {
            // The leftover slots no longer hold dependable values, so the light itself is released
            // instead of what a slot contains.
            Light_* duplicate = light;
            ReleaseLight(&duplicate);
        }
        scene->lights.erase(end, scene->lights.end());
        ++removed;
        ReleaseLight(&lights[i]);
    }
    return removed == count;
}

// The caller gets a reference of its own and has to release it. Null means no scene, an index past
// the end or an empty entry.
Object_* tolm3DViewerImpl::GetObject(uint32_t index)
{
    if (!m_currentScene || index >= m_currentScene->objects.size())
        return nullptr;
    Object_* object = m_currentScene->objects[index];
    if (object)
        ObjectAddRef(object);
    return object;
}

// Each object handed over carries an extra reference for the receiver's owner to release. An empty
// scene gives false, just as a missing one does.
bool tolm3DViewerImpl::EnumObjects(ItolmVector<Object_*>* receiver)
{
    if (!m_currentScene || !receiver)
        return false;
    for (Object_* object : m_currentScene->objects) {
        ObjectAddRef(object);
        receiver->PushBack(object);
    }
    return !m_currentScene->objects.empty();
}

// The array comes from new[] and each object in it has an added reference, both for the caller to
// give back. With no scene or no objects the outputs are null and 0.
void tolm3DViewerImpl::GetObjects(Object_*** objects, uint32_t* count)
{
    if (!objects || !count)
        return;
    *objects = nullptr;
    *count = 0;
    if (!m_currentScene || m_currentScene->objects.empty())
        return;
    const std::vector<Object_*>& list = m_currentScene->objects;
    *objects = new Object_*[list.size()];
    for (size_t i = 0; i < list.size(); ++i) {
        (*objects)[i] = list[i];
        ObjectAddRef(list[i]);
    }
    *count = static_cast<uint32_t>(list.size());
}

void tolm3DViewerImpl::ApplyMaterial(Material_** material)
{
    if (!material || !*material || !m_currentScene)
        return;
    for (Object_* object : m_currentScene->objects)
        ObjectApplyMaterial(object, *material);
    ++m_contentVersion;
}

// Sets the factor on each object's model and then builds a new object from that model to stand in
// for the old one. Pointers to the old objects that a host still has no longer match any entry, so
// RemoveObject won't find them.
void tolm3DViewerImpl::SetDetailFactor(float factor)
{
    if (!m_currentScene)
        return;
    ++m_contentVersion;
    for (Object_*& object : m_currentScene->objects) {
        Model_* model = nullptr;
        if (!object || ObjectGetModel(object, &model) < 0 || !model)
            continue;
        D3DXMATRIX placement;
        // Read from the old object so that its replacement stands in the same place.
        ObjectGetTransform(object, &placement);
        ModelSetLodFactor(model, factor);
        // The new object takes the old one's place; without it the old one stays.
        Object_* rebuilt = nullptr;
        if (::CreateObject(model, &rebuilt, &placement) >= 0 && rebuilt) {
            // The reference from CreateObject becomes the list entry's reference, so no
            // ObjectAddRef is needed. The loop variable is a reference, and the assignment changes
            // the list itself.
            ReleaseObject(&object);
            object = rebuilt;
        }
        ReleaseModel(&model);
    }
}

// Adds to the value already in count, so the caller has to set it to 0 first. Each face counts as
// two triangles: a model with levels of detail that now shows 300 of its 1000 faces adds 600.
void tolm3DViewerImpl::CountTriangles(int* count)
{
    if (!count || !m_currentScene)
        return;
    for (Object_* object : m_currentScene->objects) {
        Model_* model = nullptr;
        if (!object || ObjectGetModel(object, &model) < 0 || !model)
            continue;
        ModelStatistics statistics = {};
        if (ModelGetInfo(model, &statistics, nullptr) >= 0)
            *count += 2 * int(statistics.hasLevelOfDetail ? statistics.currentFaces : statistics.faceCount);
        ReleaseModel(&model);
    }
}

void tolm3DViewerImpl::SetSearchPaths(const char* modelPath, const char* materialPath, const char* texturePath,
                                      DWORD flags)
{
    // A null path leaves that search path as it is, so a host can set one of the three alone.
    if (modelPath)
        SetModelSearchPath(modelPath, flags);
    if (materialPath)
        SetMaterialSearchPath(materialPath, flags);
    if (texturePath)
        SetTextureSearchPath(texturePath, flags);
}

// Reads ids up to a null pointer and stores copies, so the caller's GUIDs needn't outlive the
// call. Ids already known are skipped, and repeated calls don't lengthen the list.
void tolm3DViewerImpl::AddAcceptedIds(const GUID* const* ids)
{
    if (!ids)
        return;
    for (; *ids; ++ids) {
        const GUID& id = **ids;
        const bool known = std::any_of(m_acceptedIds.begin(), m_acceptedIds.end(),
                                       [&](const GUID& other) { return std::memcmp(&other, &id, sizeof id) == 0; });
        if (!known)
            m_acceptedIds.push_back(id);
    }
}

// LoadFile asks this before it tries a path as a project.
bool tolm3DViewerImpl::HasAcceptedIds() { return !m_acceptedIds.empty(); }

// ---- Settings ----

void tolm3DViewerImpl::SetAnimationSpeed(float speed)
{
    if (m_currentScene)
        m_currentScene->animationSpeed = speed;
}

float tolm3DViewerImpl::GetAnimationSpeed() { return m_currentScene ? m_currentScene->animationSpeed : 0.0f; }

// Stored as whole milliseconds with the rest cut off: 1.5 becomes 1500, and 0.0004 becomes 0. The
// value must not be negative, because the conversion to an unsigned number is undefined then.
void tolm3DViewerImpl::SetAnimationPeriod(float seconds)
{
    if (m_currentScene)
        m_currentScene->animationPeriod = static_cast<uint32_t>(seconds * 1000.0f);
}

// Gives back the stored milliseconds, so a period set as 1.2345 reads as 1.234.
float tolm3DViewerImpl::GetAnimationPeriod()
{
    return m_currentScene ? float(m_currentScene->animationPeriod) / 1000.0f : 0.0f;
}

void tolm3DViewerImpl::SetViewStateFlag(BYTE flag)
{
    if (m_currentScene)
        m_currentScene->viewStateFlag = flag;
}

void tolm3DViewerImpl::SetMouseEventSink(T3DVMouseEventSink* sink)
{
    // Kept as a plain pointer in the scene that is current now. The sink has to outlive its use
    // there, and another scene needs its own call. The hook and callback below work alike.
    if (m_currentScene)
        m_currentScene->mouseSink = sink;
}

void tolm3DViewerImpl::SetWindowProcHook(T3DVWindowProcHook* hook)
{
    if (m_currentScene)
        m_currentScene->windowProcHook = hook;
}

void tolm3DViewerImpl::SetViewChangedCallback(T3DVViewChangedCallback* callback)
{
    if (m_currentScene)
        m_currentScene->viewChanged = callback;
}

void tolm3DViewerImpl::SetRenderFlags(uint32_t flags)
{
    // Belongs to the viewer, not to a scene, so it stays in force when the current scene changes.
    m_renderFlags = flags;
    RenderNow();
}

void tolm3DViewerImpl::GetRenderFlags(uint32_t* flags)
{
    if (flags)
        *flags = m_renderFlags;
}

void tolm3DViewerImpl::EnableRendering(BYTE enable) { m_renderingEnabled = enable; }

void tolm3DViewerImpl::SetAutoFit(BYTE autoFit)
{
    if (m_currentScene)
        m_currentScene->autoFit = autoFit;
}

void tolm3DViewerImpl::SetBackground(int useDescription, const BackgroundDescStruct_TYP* desc)
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    scene->backgroundFromParent = 0;
    // A null description keeps the one the scene has, so a host can switch useDescription alone.
    // The background is built only after both are set.
    scene->SetBackgroundDesc(desc);
    scene->useDescription = useDescription ? 1 : 0;
    BuildBackground();
    RenderNow();
}

void tolm3DViewerImpl::SetFog(Fog_* fog)
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    // The new fog is referenced before the old one is released, because both may be the same
    // object with no other reference.
    if (fog)
        FogAddRef(fog);
    if (scene->fog)
        ReleaseFog(&scene->fog);
    scene->fog = fog;
}

void tolm3DViewerImpl::GetFog(Fog_** fog)
{
    // Handed out without an added reference, unlike GetObject, so the caller must not release it.
    if (fog)
        *fog = m_currentScene ? m_currentScene->fog : nullptr;
}

void tolm3DViewerImpl::GetFrameStats(uint32_t* frames, uint32_t* milliseconds)
{
    const DWORD now = ViewerClock().GetTickCount();
    // Two null pointers start a new measurement: the frame count goes to 0 and the clock starts
    // from now.
    if (!frames && !milliseconds) {
        m_frameCount = 0;
        m_statsStartTick = now;
        return;
    }
    if (frames)
        *frames = m_frameCount;
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
    // gives 512.
    if (milliseconds)
        *milliseconds = now - m_statsStartTick;
}
