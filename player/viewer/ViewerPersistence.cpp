// Loading files into the current scene, saving the scene's objects as a project file, the view
// state blob, and small operations on the view and the back buffer.
#include "engine/core/BackBuffer_.h"
#include "engine/core/View_.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/ObjectInterface.h"
#include "libs/scenegraph/ParseReason.h"
#include "mfc/Archive.h"
#include "mfc/ArchiveException.h"
#include "mfc/File.h"
#include "mfc/MemFile.h"
#include "player/viewer/ViewerScene.h"
#include "player/viewer/T3DVMouseEventSink.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/ReadR3E.h"
#include "win32/kernel/LastError.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Files this viewer writes name this producer.
const GUID kViewerProducerId = {0x04E945C9, 0x2FAB, 0x4AD4, {0xBC, 0xBA, 0x5F, 0x41, 0x86, 0xB4, 0x70, 0x37}};

constexpr uint32_t kViewStateVersion = 1;
constexpr uint32_t kCameraBlockVersion = 1;
// Goes into the blob ahead of the block version. ReadViewState takes it in only to step over it,
// so the fixed order of the fields decides where each value is found, not this size.
constexpr uint32_t kCameraBlockSize = 57;
// The memory file grows in steps of this many bytes. A view state is far smaller, so one
// allocation normally holds it whole.
constexpr UINT kViewStateGrowth = 4096;

// The minimum lies above the maximum, so the pair describes a box that holds no point.
const float kEmptyBoxMinimum = 3.402823466e38f;
const float kEmptyBoxMaximum = 1.175494351e-38f;

// The fields of a view-state blob, read completely before any of them is applied.
struct ViewState {
    int32_t key = 0;
    float moveSpeeds[2] = {};
    float moveSteps[2] = {};
    float viewSize = 0.0f;
    float animationSpeed = 0.0f;
    // Milliseconds, as in ViewerScene.
    uint32_t animationPeriod = 0;
    uint8_t viewStateFlag = 0;
    float spin[2] = {};
    uint8_t spinPause = 0;
    // Set when the camera block has the known version. While it is false, SetViewState leaves the
    // scene's present camera alone.
    bool cameraValid = false;
    ViewerCamera camera = {};
    uint8_t orthographic = 0;
    D3DXVECTOR3 centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    uint8_t autoFit = 0;
    uint8_t fitPending = 0;
    uint8_t shadows = 0;
};

void WriteVector(CArchive& archive, const D3DXVECTOR3& v) { archive << v.x << v.y << v.z; }

void ReadVector(CArchive& archive, D3DXVECTOR3& v) { archive >> v.x >> v.y >> v.z; }

// The order of the writes is the format: CArchive stores bare values without names or tags. A
// field added, dropped or retyped here needs the same change in ReadViewState and a new version
// number, or each later value is read from the wrong place.
void WriteViewState(CArchive& archive, const ViewerScene& scene)
{
    archive << kViewStateVersion << static_cast<int>(scene.key);
    archive << scene.moveSpeeds[0] << scene.moveSpeeds[1] << scene.moveSteps[0] << scene.moveSteps[1]
            << scene.viewSize << scene.animationSpeed;
    archive << scene.animationPeriod << scene.viewStateFlag;
    // The closing zero byte carries no setting; the reader takes it into a variable it drops.
    archive << scene.spin[0] << scene.spin[1] << scene.spinPause << BYTE(0);
    // No bounds are worked out for the blob. The three minimum and three maximum values of an
    // empty box fill the six floats the layout has here.
    for (int i = 0; i < 3; ++i)
        archive << kEmptyBoxMinimum;
    for (int i = 0; i < 3; ++i)
        archive << kEmptyBoxMaximum;
    const ViewerCamera& camera = scene.camera;
    archive << kCameraBlockSize << kCameraBlockVersion;
    WriteVector(archive, camera.eye);
    WriteVector(archive, camera.target);
    WriteVector(archive, camera.up);
    archive << camera.nearPlane << camera.farPlane << camera.windowWidth << camera.windowHeight << camera.flags;
    archive << scene.orthographic;
    WriteVector(archive, scene.centre);
    archive << scene.autoFit << scene.fitPending << scene.shadows;
}

// False when the blob is not a view state of the known version.
bool ReadViewState(CArchive& archive, ViewState& state)
{
    // A blob that ends too early makes the archive throw from whichever read runs out.
    // SetViewState catches that, so this function has no checks for length.
    uint32_t version = 0;
    archive >> version;
    // Checked before anything else is read, because the meaning of all later bytes depends on it.
    if (version != kViewStateVersion)
        return false;
    archive >> state.key;
    archive >> state.moveSpeeds[0] >> state.moveSpeeds[1] >> state.moveSteps[0] >> state.moveSteps[1] >>
        state.viewSize >> state.animationSpeed;
    archive >> state.animationPeriod >> state.viewStateFlag;
    BYTE reserved = 0;
    archive >> state.spin[0] >> state.spin[1] >> state.spinPause >> reserved;
    // The six box floats are read only to move the archive on to the camera block.
    float box[6];
    for (float& value : box)
        archive >> value;
    uint32_t blockSize = 0;
    uint32_t blockVersion = 0;
    archive >> blockSize >> blockVersion;
    ViewerCamera& camera = state.camera;
    ReadVector(archive, camera.eye);
    ReadVector(archive, camera.target);
    ReadVector(archive, camera.up);
    archive >> camera.nearPlane >> camera.farPlane >> camera.windowWidth >> camera.windowHeight >> camera.flags;
    // The camera fields are read whatever the block version says, because the values after them
    // follow directly in the stream. The version only decides whether the camera is used.
    state.cameraValid = blockVersion == kCameraBlockVersion;
    archive >> state.orthographic;
    ReadVector(archive, state.centre);
    archive >> state.autoFit >> state.fitPending >> state.shadows;
    return true;
}

}  // namespace

// ---- Files ----

bool tolm3DViewerImpl::LoadFile(const char* path, const float* matrix)
{
    ::SetLastError(ERROR_SUCCESS);
    // The last error is already ERROR_SUCCESS here, so a caller can tell a bad argument or a
    // missing scene from a load that ran out of memory.
    if (!path || !m_currentScene)
        return false;
    // A load that memory ran short for fails with ERROR_NOT_ENOUGH_MEMORY.
    const auto failed = [](bool shortOfMemory) {
        ::SetLastError(shortOfMemory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_SUCCESS);
        return false;
    };
    // The path is tried as a model file first. Only if that yields no model is it offered to the
    // project reader further down.
    Model_* model = nullptr;
    const HRESULT loaded = LoadModel(path, &model);
    if (loaded >= 0 && model) {
        // Filled only when the caller gave a matrix. Without one CreateObject gets a null pointer,
        // so the unset values are never used.
        D3DXMATRIX placement;
        if (matrix)
            std::memcpy(&placement, matrix, sizeof placement);
        Object_* object = nullptr;
        const HRESULT created = ::CreateObject(model, &object, matrix ? &placement : nullptr);
        // The model reference from LoadModel is given back before the object is checked, so both
        // outcomes below leave nothing behind.
        ReleaseModel(&model);
        if (!object)
            return failed(created == E_OUTOFMEMORY);
        // The matrix is already part of the object's placement, so null is passed here; passing it
        // again would apply it twice. AddObjects takes a reference of its own, which is why this
        // one is released whether or not it succeeds.
        const bool added = AddObjects(&object, 1, nullptr);
        ReleaseObject(&object);
        // With a scene present, AddObjects returns false only when it can't make room in the list,
        // hence the memory error.
        if (!added)
            return failed(true);
        RestartAnimationClock();
        return true;
    }
    ReleaseModel(&model);
    // The model-file entry's word goes before the project reader's turn: memory where it ran short
    // for the file (its bytes, its parse or its model) and the file is no project either.
    const bool modelShortOfMemory =
        loaded == E_OUTOFMEMORY ||
        GetLastModelLoadReason(nullptr, 0, nullptr) == static_cast<int>(CyberX3D::ParseReason::OutOfMemory);
    // Without accepted producers no project file is opened, and the model attempt alone decides
    // the error.
    if (!HasAcceptedIds())
        return failed(modelShortOfMemory);
    std::vector<const GUID*> ids;
    tolmVector<Object_*>* objects = nullptr;
    try {
        // One slot more than there are ids, for the closing null. With the room made inside the
        // try block, the push_back calls below can't allocate and so can't throw past the handler.
        ids.reserve(m_acceptedIds.size() + 1);
        objects = new tolmVector<Object_*>();
    } catch (const std::bad_alloc&) {
        return failed(true);
    }
    for (const GUID& id : m_acceptedIds)
        ids.push_back(&id);
    // The null ends the list. The other entries point into m_acceptedIds, which must stay
    // unchanged until the reader returns.
    ids.push_back(nullptr);
    const HRESULT read = ReadR3EFile(path, objects, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, ids.data());
    if (read < 0) {
        ReleaseObjectVector(objects);
        // If the model attempt ran out of memory and the project reader then fails for some other
        // reason, the caller still gets ERROR_NOT_ENOUGH_MEMORY.
        return failed(read == E_OUTOFMEMORY || modelShortOfMemory);
    }
    const bool added = AddObjectList(objects, nullptr);
    // The scene holds its own references by now, so the vector is given up on success and on
    // failure alike.
    ReleaseObjectVector(objects);
    if (!added)
        return failed(true);
    RestartAnimationClock();
    return true;
}

// Saves the objects of the given scene, or of the current one for null. The whole project is built
// in memory before the file is opened, so a failure in WriteR3E leaves a file already at that path
// untouched.
bool tolm3DViewerImpl::SaveObjects(ViewerScene* scene, const char* path)
{
    if (!scene)
        scene = m_currentScene;
    if (!scene || !path)
        return false;
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (WriteR3E(scene->objects.data(), static_cast<uint32_t>(scene->objects.size()), nullptr, 0, nullptr, &block,
                 &size, nullptr, kViewerProducerId, nullptr) < 0 ||
        !block)
        return false;
    bool written = false;
    CFile file;
    // modeCreate empties an existing file, so from here on its old contents are gone even if the
    // write fails.
    if (file.Open(path, CFile::modeCreate | CFile::modeWrite)) {
        try {
            file.Write(block, size);
            // Closing can fail as well as writing, so it stays inside the try block and written
            // turns true only after both.
            file.Close();
            written = true;
        } catch (CException* e) {
            e->Delete();
            // Abort closes the handle without throwing, unlike Close.
            file.Abort();
        }
    }
    FreeR3EBuffer(&block);
    return written;
}

// ---- View state ----

bool tolm3DViewerImpl::GetViewState(ViewerScene* scene, BYTE** buffer, UINT* size)
{
    if (!buffer || !size)
        return false;
    *buffer = nullptr;
    *size = 0;
    // The outputs are cleared by now, so each failure from here on leaves the caller with null and
    // 0.
    if (!scene)
        scene = m_currentScene;
    if (!scene)
        return false;
    try {
        CMemFile file(kViewStateGrowth);
        CArchive archive(&file, CArchive::store);
        WriteViewState(archive, *scene);
        // The archive buffers what it is given. Until it is flushed and closed, the memory file
        // may lack the last bytes and its length would be too small.
        archive.Flush();
        archive.Close();
        // Taken before Detach, which leaves the file empty with length 0.
        const UINT length = static_cast<UINT>(file.GetLength());
        BYTE* bytes = file.Detach();
        *buffer = new BYTE[length];
        // The bytes are copied because FreeViewState uses delete[], while a block detached from
        // CMemFile has to go back through free.
        std::memcpy(*buffer, bytes, length);
        std::free(bytes);
        *size = length;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

// Works in two stages: the blob is decoded into a local ViewState, and only a complete one is
// copied to the scene. A wrong version or a short blob therefore changes nothing.
bool tolm3DViewerImpl::SetViewState(ViewerScene* scene, const BYTE* buffer, UINT size)
{
    if (!buffer || size == 0)
        return false;
    if (!scene)
        scene = m_currentScene;
    if (!scene)
        return false;
    ViewState state;
    try {
        // CMemFile wants a writable pointer, but a loading archive only reads from it. A file
        // attached this way doesn't free the buffer, which stays the caller's.
        CMemFile file(const_cast<BYTE*>(buffer), size);
        CArchive archive(&file, CArchive::load);
        if (!ReadViewState(archive, state))
            return false;
    } catch (CException* e) {
        // A blob cut short: nothing of it is applied.
        e->Delete();
        return false;
    }
    scene->key = state.key;
    scene->moveSpeeds[0] = state.moveSpeeds[0];
    scene->moveSpeeds[1] = state.moveSpeeds[1];
    scene->moveSteps[0] = state.moveSteps[0];
    scene->moveSteps[1] = state.moveSteps[1];
    scene->viewSize = state.viewSize;
    scene->animationSpeed = state.animationSpeed;
    scene->animationPeriod = state.animationPeriod;
    scene->viewStateFlag = state.viewStateFlag;
    // A spin keeps the frame timer running as SetSpin does.
    const bool wasSpinning = scene->spin[0] != 0.0f || scene->spin[1] != 0.0f;
    // Both states are worked out before the scene's spin is overwritten, since only a change
    // between still and spinning matters. Going from (0, 0) to (0.5, 0) calls BeginAnimation once;
    // going from (0.5, 0) to (0.2, 0) calls neither, which keeps the calls paired.
    const bool spins = state.spin[0] != 0.0f || state.spin[1] != 0.0f;
    scene->spin[0] = state.spin[0];
    scene->spin[1] = state.spin[1];
    scene->spinPause = state.spinPause;
    if (wasSpinning && !spins)
        EndAnimation();
    else if (!wasSpinning && spins)
        BeginAnimation();
    if (state.cameraValid)
        scene->camera = state.camera;
    scene->orthographic = state.orthographic;
    scene->centre = state.centre;
    scene->autoFit = state.autoFit;
    scene->fitPending = state.fitPending;
    scene->shadows = state.shadows;
    scene->viewUpdateNeeded = 1;
    return true;
}

bool tolm3DViewerImpl::FreeViewState(ViewerScene*, BYTE** buffer)
{
    if (!buffer)
        return false;
    // Matches the new[] in GetViewState. A null blob is fine, and since the caller's pointer is
    // cleared afterwards, a second call does nothing.
    delete[] *buffer;
    *buffer = nullptr;
    return true;
}

// ---- View and back buffer ----

void tolm3DViewerImpl::SetViewFromParams(const ViewParamsStruct_TYP* params)
{
    ViewerScene* scene = m_currentScene;
    if (!scene || !params)
        return;
    if (!scene->backgroundBuilt)
        BuildBackground();
    // The new view is made before the old one is released, so a failure leaves the scene with the
    // view it had.
    View_* view = nullptr;
    if (CreateViewFromParams(params, &view) < 0 || !view)
        return;
    if (scene->view)
        ReleaseView(&scene->view);
    scene->view = view;
    scene->viewCreated = 1;
    // Called last, so a callback that looks at the scene finds the new view in place.
    if (scene->viewChanged)
        scene->viewChanged->OnViewChanged();
}

// The flag guards the release and is cleared with it, so repeated calls are harmless.
void tolm3DViewerImpl::ReleaseBackBufferIfAny()
{
    if (!m_backBufferExists)
        return;
    ReleaseBackBuffer(&m_backBuffer);
    m_backBufferExists = 0;
}
