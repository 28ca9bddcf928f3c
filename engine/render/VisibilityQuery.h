// The colour-ID visibility query: which objects and parts a chosen view can see, for one shadow
// computation. It tests boxes against a plane just in front of the eye and, optionally, the sides
// of the view's frustum, asks the host's filters, or draws every part off screen in a colour that
// is its ID and reads the picture back. The model drawing marks translucent parts as drawn and
// draws opaque ones with the query's ID material.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class Material_;
class Model_;
class Object_;
class SSMaterial;
class View_;
struct LightBufferRecord;
struct LightSettingsStruct_TYP;
struct ModelPart;

// The host's filter: objects and parts it wants left out.
class IVisibilityFilter {
public:
    virtual bool SkipObject(Object_* object, uint32_t index) = 0;
    virtual bool SkipPart(Object_* object, Model_* model, uint32_t part, int32_t category, int32_t reserved) = 0;

protected:
    ~IVisibilityFilter() = default;
};

enum : uint32_t {
    VISIBILITY_NONE = 0,
    VISIBILITY_PLANES = 1,
    VISIBILITY_FILTERS = 2,
    VISIBILITY_FILTERS_AND_PLANES = 3,
    VISIBILITY_ID_PASS = 4,
};

class VisibilityQuery {
public:
    // In the ID mode the ID pass runs at once.
    VisibilityQuery(const LightSettingsStruct_TYP& settings, uint32_t objectCount, Object_** objects,
                    IVisibilityFilter* filter);
    ~VisibilityQuery();
    VisibilityQuery(const VisibilityQuery&) = delete;
    VisibilityQuery& operator=(const VisibilityQuery&) = delete;

    bool IsObjectHidden(Object_* object, uint32_t index);
    // box: the part's box in world space.
    bool IsPartHidden(Object_* object, Model_* model, const ModelPart& part, uint32_t index,
                      const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax);
    // Marks part `part` of the object as drawn (drawn = true) or seen.
    void MarkPartVisible(bool drawn, Object_* object, uint32_t part);
    // The material that draws the part in its ID colour (not counted; the same for every part);
    // `material` is the part's own.
    Material_* GetIdMaterial(Object_* object, uint32_t part, Material_* material);
    // Whether the query's eye lies on the far side of the plane through the record view's look-at
    // point, facing its eye. False without a record or view.
    bool IsEyeBehindView(const LightBufferRecord* record) const;

    bool IdDone() const { return m_idDone; }

private:
    bool IsBoxHidden(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) const;
    void RunIdPass(uint32_t objectCount, Object_** objects);
    // Resolves the IDs of a read-back picture (X8R8G8B8 rows).
    void ReadIds(const uint8_t* bits, int32_t pitch, uint32_t width, uint32_t height);
    void ReleaseIdMaterial();

    struct PartMark {
        uint8_t seen;
        uint8_t drawn;
    };

    uint32_t m_mode;
    bool m_useFrustum;
    View_* m_view;  // the settings', not counted
    IVisibilityFilter* m_filter;
    bool m_usesFilters;
    D3DXPLANE m_eyePlane;
    D3DXPLANE m_sidePlanes[4];
    D3DXVECTOR3 m_eye;
    std::map<Object_*, std::vector<PartMark>> m_marks;
    bool m_idDone;
    std::vector<std::pair<Object_*, uint32_t>> m_ids;
    SSMaterial* m_idMaterial;
};

// Null when the settings ask for no query.
VisibilityQuery* CreateVisibilityQuery(const LightSettingsStruct_TYP& settings, uint32_t objectCount,
                                       Object_** objects, IVisibilityFilter* filter);
