// The 3D viewer window: a child window that shows engine objects. It keeps scenes (one of them
// current), draws the current one into a back buffer of the engine, lets the user turn, pan, walk
// and zoom with mouse and keys, and offers the operations through which hosts fill and tune it.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "engine/core/tolmVector.h"
#include "mfc/Wnd.h"
#include "win32/gdi/Gdi.h"

#include <cstdint>
#include <vector>

class Fog_;
class Light_;
class Material_;
class Object_;
class T3DVMouseEventSink;
class T3DVViewChangedCallback;
class T3DVWindowProcHook;
class View_;
struct BackgroundDescStruct_TYP;
struct PickResult;
struct ViewerScene;

// Progress of a snapshot from 0 to 1; false cancels it.
typedef bool (*T3DVProgressCallback)(float progress);

// Motion modes.
enum ViewerMotionMode : int {
    MOTION_ROTATE = 0,    // idle, a left drag turns the model
    MOTION_ROTATING = 1,  // a rotate drag is in progress
    MOTION_WALK = 2,
    MOTION_PAN = 4,
};
// Motion option: a left rotate drag turns the camera about its own eye.
constexpr int MOTION_OPTION_TURN_ABOUT_EYE = 1;

class Itolm3DViewer : public CWnd {
public:
    using CWnd::GetWindow;
    using CWnd::Invalidate;

    // Removes all objects, destroys the window and deletes the viewer.
    virtual void DestroyViewer() = 0;

    // Content of the current scene. A 4x4 matrix (16 floats, row vectors), when given, multiplies
    // the placement of each added object.
    virtual bool AddObjectList(ItolmVector<Object_*>* list, const float* matrix) = 0;
    virtual bool AddObjects(Object_** objects, uint32_t count, const float* matrix) = 0;
    virtual bool RemoveAllObjects() = 0;
    // The references go back through the caller's entries, which become null.
    virtual bool RemoveObjects(Object_** objects, uint32_t count) = 0;
    virtual bool AddLights(Light_** lights, uint32_t count) = 0;
    // Empties the light list without giving the references back.
    virtual bool ClearLights() = 0;
    virtual bool RemoveLights(Light_** lights, uint32_t count) = 0;
    // Adds what a model or project file holds to the current scene. False where it cannot, with
    // ERROR_NOT_ENOUGH_MEMORY where memory ran short for the load (ERROR_SUCCESS otherwise).
    virtual bool LoadFile(const char* path, const float* matrix) = 0;
    virtual void SetSearchPaths(const char* modelPath, const char* materialPath, const char* texturePath,
                                DWORD flags) = 0;
    virtual void SetAnimationSpeed(float speed) = 0;
    virtual void SetAnimationPeriod(float seconds) = 0;
    virtual float GetAnimationSpeed() = 0;
    virtual float GetAnimationPeriod() = 0;
    virtual void SetViewStateFlag(BYTE flag) = 0;
    virtual void SetMouseEventSink(T3DVMouseEventSink* sink) = 0;
    virtual void SetWindowProcHook(T3DVWindowProcHook* hook) = 0;
    virtual void SetViewChangedCallback(T3DVViewChangedCallback* callback) = 0;
    // Rebuilds every object with its model's level-of-detail factor set.
    virtual void SetDetailFactor(float factor) = 0;
    // Adds the triangles of all objects to *count.
    virtual void CountTriangles(int* count) = 0;
    virtual void ApplyMaterial(Material_** material) = 0;
    // Object i with a reference for the caller, or null.
    virtual Object_* GetObject(uint32_t index) = 0;
    // Pushes every object, with a reference the receiver owns, into the list; true when there was
    // at least one.
    virtual bool EnumObjects(ItolmVector<Object_*>* receiver) = 0;
    // A null-terminated array of pointers to producer identifiers that project files may carry.
    virtual void AddAcceptedIds(const GUID* const* ids) = 0;
    virtual bool HasAcceptedIds() = 0;
    // The object part under a point in screen coordinates.
    virtual bool Pick(POINT point, PickResult* result) = 0;

    // Scenes.
    virtual void CreateScene(ViewerScene** scene, int key) = 0;
    virtual ViewerScene* AddRefScene(ViewerScene* scene) = 0;
    virtual void RegisterScene(ViewerScene* scene) = 0;
    virtual void ReleaseScene(ViewerScene** holder) = 0;
    virtual void ActivateSceneByKey(int key) = 0;
    virtual void SetCurrentScene(ViewerScene* scene, bool renderNow) = 0;
    virtual void UnregisterScene(ViewerScene* scene) = 0;
    // Writes the scene's objects (null: the current scene) as a project file.
    virtual bool SaveObjects(ViewerScene* scene, const char* path) = 0;
    // Renders the scene (null: the current one) at width x height x factor pixels and saves it,
    // scaled to width x height, with the image encoder of the MIME type. False when nothing was
    // saved; where memory ran short for the frame, its picture or the file, with the thread's last
    // error ERROR_NOT_ENOUGH_MEMORY (a frame memory ran short for is never saved).
    virtual bool RenderToImageFile(ViewerScene* scene, const char* path, int width, int height,
                                   const char* mimeType, short factor, T3DVProgressCallback progress) = 0;

    // Camera and navigation. A null target looks towards the origin; a null up is computed;
    // normalise puts the target at unit distance from the eye.
    virtual void SetCamera(const D3DXVECTOR3* eye, const D3DXVECTOR3* target, const D3DXVECTOR3* up,
                           bool normalise) = 0;
    virtual void GetCamera(D3DXVECTOR3* eye, D3DXVECTOR3* target, D3DXVECTOR3* up) = 0;
    virtual void SetMoveSpeeds(float first, float second) = 0;
    virtual void GetMoveSpeeds(float* first, float* second) = 0;
    // Draws at once into the window.
    virtual void RenderNow() = 0;
    // Nested: while any animation runs, the frame timer keeps frames coming.
    virtual void BeginAnimation() = 0;
    virtual void EndAnimation() = 0;
    virtual void SetRepaintOnTimer(BYTE repaint) = 0;
    virtual void SetRenderFlags(uint32_t flags) = 0;
    virtual void GetRenderFlags(uint32_t* flags) = 0;
    virtual void SetMotionMode(int mode, int options) = 0;
    virtual void GetMotionMode(int* mode, int* options) = 0;
    virtual void SetViewSize(float size) = 0;
    virtual void GetViewSize(float* size) = 0;
    virtual void SetSpin(float x, float y, BYTE pause) = 0;
    virtual void GetSpin(float* x, float* y, BYTE* pause) = 0;
    virtual void EnableRendering(BYTE enable) = 0;
    virtual void GoToStartPosition() = 0;
    virtual void NextViewpoint() = 0;
    virtual void GoToViewpoint(int index) = 0;
    virtual void FitAll() = 0;
    // Objects that fitting and the wheel leave out (not referenced).
    virtual void SetExcludedObjects(const std::vector<Object_*>& objects) = 0;
    virtual void SetAutoFit(BYTE autoFit) = 0;
    virtual void SetShadows(BYTE shadows) = 0;
    virtual void SetBackground(int useDescription, const BackgroundDescStruct_TYP* desc) = 0;
    // Takes the parent's painted background as the scene's background picture.
    virtual void SetBackgroundFromParent() = 0;
    // The current view with a reference for the caller (set up first when needed).
    virtual bool GetView(View_** view) = 0;
    // The scene references the fog.
    virtual void SetFog(Fog_* fog) = 0;
    // The scene's fog, no reference added.
    virtual void GetFog(Fog_** fog) = 0;
    // Frames and milliseconds since the statistics start; with both null the statistics restart.
    virtual void GetFrameStats(uint32_t* frames, uint32_t* milliseconds) = 0;
    virtual void Refresh() = 0;
    virtual void GetNearFar(float* nearPlane, float* farPlane) = 0;
    virtual CWnd* GetWindow() = 0;
    virtual void MoveViewer(const RECT& rect, BOOL repaint) = 0;
    virtual void Invalidate(BOOL erase) = 0;
    // The wheel moves the camera towards the point under the cursor, 10 % of the distance a notch.
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point) = 0;
    // Starts the engine and makes the default scene and light; once.
    virtual void OnCreateViewer() = 0;
    virtual LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam) = 0;
};
