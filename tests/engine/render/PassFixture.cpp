/*
 * Prepares what a render pass test needs: a back buffer, a view and the parameter record that
 * points to both. Objects made by Place are collected in m_placed and released at teardown, before
 * the view and the base fixture.
 */
#include "PassFixture.h"

#include "engine/core/BackBufferPart_.h"
#include "engine/render/ObjectInterface.h"

namespace rendertest {

void PassFixture::SetUp()
{
    SceneFixture::SetUp();
    DrawPart();
    m_backBuffer->m_clientRect = RECT{0, 0, 64, 64};
    const D3DVECTOR eye = {0, 0, 10}, at = {0, 0, 0}, up = {0, 1, 0};
    ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4.0f, 4.0f, 1.0f, 100.0f, &m_view));
    m_params.backBuffer = m_backBuffer.get();
    m_params.view = m_view;
}

void PassFixture::TearDown()
{
    for (Object_* object : m_placed)
        ReleaseObject(&object);
    m_placed.clear();
    if (m_view)
        ReleaseView(&m_view);
    SceneFixture::TearDown();
}

Object_* PassFixture::Place(Model_* model, float x, float y, float z)
{
    D3DXMATRIX placement;
    D3DXMatrixTranslation(&placement, x, y, z);
    Object_* object = nullptr;
    // EXPECT, since ASSERT does not compile in a function that returns a value.
    EXPECT_EQ(S_OK, CreateObject(model, &object, &placement));
    m_placed.push_back(object);
    return object;
}

MeshArrays UnitSquare()
{
    return Square(-0.5f, -0.5f, 0.5f, 0.5f);
}

}  // namespace rendertest
