// The floor selection box in the main toolbar: "<Alle Geschosse>" and, for projects with two or
// more floors, one entry per floor. Its value is a floor selection: 0 all floors, n floor n - 1.
#pragma once

#include "framework/dialogs/CAFComboBoxTempl.h"

class CInternetControl3D;
struct ViewerScene;

// Lists the floors of a scene's floor tables.
class CFloorIDCB : public CAFComboBoxTempl<unsigned long, unsigned long> {
public:
    explicit CFloorIDCB(unsigned long* boundValue);

    void SetScene(ViewerScene* scene) { m_scene = scene; }
    ViewerScene* GetScene() const { return m_scene; }

    void FillList() override;

    // The entry text of floor `index` of the scene's tables.
    static CString FloorText(const ViewerScene& scene, size_t index);

protected:
    ViewerScene* m_scene = nullptr;
};

// The box of the player: bound to its own value and driving the player control's floor filter.
class CFloorCB : public CFloorIDCB {
public:
    explicit CFloorCB(CInternetControl3D* control);

    // After a load: the value from the control's floor state, the control's current scene listed
    // anew.
    void RefreshFromScene();
    // After a floor change: the entry of the control's floor state selected.
    void Synchronise();
    // A new scene comes: no scene, an empty list.
    void Clear();

    unsigned long GetValue() const { return m_value; }

protected:
    LRESULT OnSelChange() override;

private:
    unsigned long valueFromScene() const;

    unsigned long m_value = 0;
    CInternetControl3D* m_control;
};
