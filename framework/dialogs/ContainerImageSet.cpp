#include "framework/dialogs/ContainerImageSet.h"

#include "framework/core/CAFWinApp.h"
#include "gdiplus/Gdiplus.h"

namespace {

AFContainerImageSet* g_set = nullptr;

}  // namespace

int AFContainerImageSet::SlotOf(UINT id)
{
    if (id >= 3200 && id <= 3208) return static_cast<int>(id - 3200);
    if (id >= 3211 && id <= 3237) return static_cast<int>(id - 3211 + 9);
    if (id >= 3242 && id <= 3244) return static_cast<int>(id - 3242 + 36);
    if (id == 3248) return 39;
    return -1;
}

AFContainerImageSet::AFContainerImageSet()
{
    for (UINT id = 3200; id <= 3248; ++id) {
        int slot = SlotOf(id);
        if (slot >= 0) m_images[slot] = AFGetImage(id);
    }
    // The expanded caption pieces fall back to the collapsed ones.
    static const UINT fallbacks[][2] = {{3242, 3200}, {3243, 3201}, {3244, 3208}};
    for (const auto& f : fallbacks) {
        int slot = SlotOf(f[0]);
        if (!m_images[slot]) {
            m_images[slot] = m_images[SlotOf(f[1])];
            m_borrowed[slot] = true;
        }
    }
}

AFContainerImageSet::~AFContainerImageSet()
{
    for (int slot = 0; slot < kCount; ++slot)
        if (!m_borrowed[slot]) delete m_images[slot];
}

AFContainerImageSet* AFContainerImageSet::Acquire()
{
    if (!g_set) g_set = new AFContainerImageSet;
    ++g_set->m_references;
    return g_set;
}

void AFContainerImageSet::Release()
{
    if (--m_references > 0) return;
    if (g_set == this) g_set = nullptr;
    delete this;
}

Gdiplus::Bitmap* AFContainerImageSet::Image(UINT id) const
{
    int slot = SlotOf(id);
    return slot >= 0 ? m_images[slot] : nullptr;
}
