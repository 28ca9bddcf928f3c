/*
 * Serves texts for tables of string ids, loading them only when a text is first asked for. Text
 * finds an id through IdAt, which relies on the 0 that ends the table, and fills the texts of the
 * whole served range in one go. Later calls only read that array.
 */
#include "framework/core/StringIdLists.h"

#include "framework/core/CAFWinApp.h"

namespace {

// The framework's tables of string ids, each ending with a 0.
const UINT kTable1[] = {4271, 4272, 4273, 4274, 4275, 4276, 4277, 4278, 0};
const UINT kTable2[] = {4279, 4280, 4281, 4282, 4283, 4284, 4285, 4286, 0};
const UINT kTable3[] = {4287, 4288, 4289, 4290, 4291, 4292, 4293, 4294, 0};
const UINT kTable4[] = {4295, 4296, 4297, 4298, 4299, 4300, 4301, 4302, 0};
const UINT kTable5[] = {4303, 4304, 4305, 4306, 4307, 4308, 4309, 4310, 0};
const UINT kTable6[] = {4311, 4312, 4313, 4314, 4315, 4316, 4317, 4318, 0};
const UINT kTable7[] = {4319, 4320, 4321, 4322, 4323, 4324, 4325, 4326, 0};
const UINT kTable8[] = {4327, 4328, 4329, 4330, 4331, 4332, 4333, 4334, 0};
const UINT kTable9[] = {4335, 4336, 4337, 4338, 4339, 4340, 4341, 4342, 4343, 4344, 4345, 0};

// With first and last both 1, each list serves just its first id: Text(1) on the first list gives
// string 4271, while Text(2) is empty although Count() is 8.
AFStringIdList frameworkLists[] = {{kTable1, 1, 1}, {kTable2, 1, 1}, {kTable3, 1, 1}, {kTable4, 1, 1}, {kTable5, 1, 1},
                                   {kTable6, 1, 1}, {kTable7, 1, 1}, {kTable8, 1, 1}, {kTable9, 1, 1}};

const CString& emptyText()
{
    static const CString empty;
    return empty;
}

}  // namespace

AFStringIdList::AFStringIdList(const UINT* ids, int first, int last) : m_ids(ids), m_first(first), m_last(last) {}

AFStringIdList::~AFStringIdList() = default;

int AFStringIdList::Count() const
{
    int n = 0;
    while (m_ids && m_ids[n] != 0) ++n;
    return n;
}

UINT AFStringIdList::IdAt(int index) const { return index >= 1 && index <= Count() ? m_ids[index - 1] : 0; }

const CString& AFStringIdList::Text(int index)
{
    // Checked before the load, so a request outside the range loads nothing and the subtraction
    // below stays within the array.
    if (index < m_first || index > m_last || IdAt(index) == 0) return emptyText();
    if (!m_texts) {
        m_texts = std::make_unique<CString[]>(static_cast<size_t>(m_last - m_first + 1));
        for (int i = m_first; i <= m_last; ++i)
            if (!AFLoadString(IdAt(i), m_texts[static_cast<size_t>(i - m_first)])) m_texts[static_cast<size_t>(i - m_first)].Empty();
    }
    return m_texts[static_cast<size_t>(index - m_first)];
}

AFStringIdList* AFFrameworkStringIdLists(size_t& count)
{
    count = sizeof frameworkLists / sizeof frameworkLists[0];
    return frameworkLists;
}
