// libFuzzer entry for the toolbar configuration reader: chunks, user chunks and the layout section
// of any bytes are read without reading outside them; the loaded visibility and menu blobs are
// then applied as an application applies them.
#include "framework/toolbars/ToolbarManager.h"
#include "framework/toolbars/UserChunkClients.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A bool client that keeps its value to itself.
class ValueClient : public CUserChunkClient<bool> {
public:
    ValueClient(uint32_t chunk, uint32_t sub) : CUserChunkClient<bool>(chunk, sub, false) {}
    void Detach() override {}
    void Attach(CWnd*) override {}
    void ReadValue(bool& value) override { value = m_value; }
    void ApplyValue(bool value) override { m_value = value; }

private:
    bool m_value = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    CAFToolBarManager manager;
    AFToolbarDefinition definition;
    AFToolbarItemDef item;
    item.commandId = 510;
    definition.items.push_back(item);
    manager.RegisterToolBar(100, 0, definition);
    manager.RegisterToolBar(3000, 0, definition);
    ValueClient first(7, 1), second(7, 2);
    manager.RegisterChunkClient(7, 1, &first);
    manager.ReadConfigData(bytes.data(), bytes.size());
    manager.RegisterChunkClient(7, 2, &second);
    manager.ApplyVisibilityBlob();
    manager.ApplyMenuBlob();
    const uint8_t* extra = nullptr;
    uint32_t extraSize = 0;
    if (manager.GetExtraBlob(extra, extraSize) && extraSize > size) __builtin_trap();
    manager.UnregisterChunkClient(7, 1, &first);
    manager.UnregisterChunkClient(7, 2, &second);
    return 0;
}
