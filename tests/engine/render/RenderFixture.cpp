#include "RenderFixture.h"

#include "gdiplus/GdiplusStartup.h"

#include <fstream>
#include <iterator>

namespace rendertest {

void RenderFixture::SetUp()
{
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&token, &input, nullptr));
    m_gdiplus = token;
}

void RenderFixture::TearDown()
{
    while (g_pAllGlobals)
        TVStop();
    Gdiplus::GdiplusShutdown(m_gdiplus);
}

void RenderFixture::Start()
{
    ASSERT_EQ(S_OK, TVStart(nullptr));
}

MemoryDevice* RenderFixture::Primary() const
{
    return static_cast<MemoryDevice*>(g_pAllGlobals->m_devices.m_primary->m_device);
}

MemoryDevice* RenderFixture::DeviceAt(size_t index) const
{
    return static_cast<MemoryDevice*>(g_pAllGlobals->m_devices.m_list.m_devices.at(index)->m_device);
}

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream file(std::string(KORVELIN_TEST_DATA) + "/render/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace rendertest
