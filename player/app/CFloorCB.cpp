/*
 * Lists a scene's floors in the combo box and passes the user's choice to the player control. The
 * item data carries the selection, 0 for all floors and index + 1 for one floor, so valueFromScene
 * adds one and OnSelChange takes it off again. Synchronise does nothing while no scene is set.
 */
#include "player/app/CFloorCB.h"

#include "player/app/CInternetControl3D.h"
#include "player/viewer/ViewerScene.h"

CFloorIDCB::CFloorIDCB(unsigned long* boundValue) : CAFComboBoxTempl<unsigned long, unsigned long>(boundValue) {}

CString CFloorIDCB::FloorText(const ViewerScene& scene, size_t index)
{
    const R3EFloorTables& tables = *scene.floorTables;
    // The caller must pass a valid index and a scene with floor tables; neither is checked here.
    const FloorEntry& floor = tables.floors[index];
    // Building numbers count from 1; a number the table does not have names no building.
    const bool named = floor.building > 0 && static_cast<size_t>(floor.building) <= tables.buildingNames.size();
    CString text;
    // Building 2 of "A" and "B" with floor "EG" gives "B:EG"; a single building is left out.
    if (named && tables.buildingNames.size() >= 2)
        text.Format("%s:%s", tables.buildingNames[floor.building - 1].c_str(), floor.name.c_str());
    else
        text = floor.name.c_str();
    return text;
}

void CFloorIDCB::FillList()
{
    if (!m_scene || !m_scene->floorTables)
        return;
    AddItem("<Alle Geschosse>", 0);
    const auto& floors = m_scene->floorTables->floors;
    if (floors.size() < 2)
        return;
    for (size_t i = 0; i < floors.size(); ++i)
        AddItem(FloorText(*m_scene, i), static_cast<DWORD_PTR>(i + 1));
}

CFloorCB::CFloorCB(CInternetControl3D* control) : CFloorIDCB(&m_value), m_control(control) {}

unsigned long CFloorCB::valueFromScene() const
{
    const ViewerScene* scene = m_control ? m_control->GetCurrentScene() : nullptr;
    // In mode 0 all floors show, whatever currentFloor holds.
    if (!scene || scene->floorMode == 0)
        return 0;
    return static_cast<unsigned long>(scene->currentFloor + 1);
}

void CFloorCB::RefreshFromScene()
{
    m_value = valueFromScene();
    m_scene = m_control ? m_control->GetCurrentScene() : nullptr;
    Fill(true);
}

void CFloorCB::Synchronise()
{
    if (!m_scene)
        return;
    m_value = valueFromScene();
    SelectBoundValue();
}

void CFloorCB::Clear()
{
    m_scene = nullptr;
    Fill(true);
}

LRESULT CFloorCB::OnSelChange()
{
    CFloorIDCB::OnSelChange();
    const int selection = GetCurSel();
    if (selection < 0 || !m_control)
        return 0;
    m_value = static_cast<unsigned long>(GetItemData(selection));
    // Value 3 selects floor index 2.
    if (m_value > 0)
        m_control->SelectFloor(static_cast<int>(m_value) - 1, true, true);
    else
        m_control->SetFloorMode(0, true);
    return 0;
}
