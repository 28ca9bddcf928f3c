/*
 * Carries small client values to and from the user chunk of the toolbar configuration. The chunk
 * is a run of records, each a 12-byte header (chunk id, sub id, value size) followed by the value.
 * Clients register with the manager under an id pair; saving asks each for its bytes, and loading
 * hands each its record. Groups of clients can be parked while their window is gone: detaching
 * caches the command states, and attaching to a new window applies them again.
 */
#include "framework/toolbars/UserChunkClients.h"

#include "framework/toolbars/MainFrameLookup.h"
#include "framework/toolbars/ToolbarManager.h"
#include "mfc/Wnd.h"

#include <algorithm>
#include <memory>

namespace {

constexpr uint32_t kRecordHeader = 12;

// The top byte is widened to unsigned before the shift, since shifting it as an int could run into
// the sign bit.
uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// --- Clients ---------------------------------------------------------------------------------

bool CAFTBCUserChunkClientImpl::SaveChunk(uint32_t chunkId, uint32_t subId, std::vector<uint8_t>& bytes)
{
    return chunkId == m_chunkId && subId == m_subId && SaveValue(bytes);
}

bool CAFTBCUserChunkClientImpl::LoadChunk(uint32_t chunkId, uint32_t subId, uint32_t size, const uint8_t* bytes)
{
    return chunkId == m_chunkId && subId == m_subId && LoadValue(size, bytes);
}

// The id pair 0/0 means unregistered, so such a client never reaches the manager. Registering may
// call LoadChunk at once, so the client must be ready to take a value.
void CAFTBCUserChunkClientImpl::Register()
{
    if (m_chunkId != 0 || m_subId != 0) AFGetToolBarManager()->RegisterChunkClient(m_chunkId, m_subId, this);
}

void CAFTBCUserChunkClientImpl::Unregister()
{
    if (m_chunkId != 0 || m_subId != 0) AFGetToolBarManager()->UnregisterChunkClient(m_chunkId, m_subId, this);
    // Clearing the ids makes a second call do nothing.
    m_chunkId = m_subId = 0;
}

bool CUserChunkClient<bool>::SaveValue(std::vector<uint8_t>& bytes)
{
    ReadValue(m_cached);
    bytes.push_back(m_cached ? 1 : 0);
    return true;
}

// Size 0 selects the default and counts as success. A size other than 1, or a null pointer with
// size 1, returns false, yet the default is still applied. The value is applied only if it differs
// from the current one.
bool CUserChunkClient<bool>::LoadValue(uint32_t size, const uint8_t* bytes)
{
    bool chosen = m_default;
    bool result = true;
    if (size != 0) {
        if (size == 1 && bytes) chosen = bytes[0] != 0;
        else result = false;
    }
    bool current = false;
    ReadValue(current);
    if (current == chosen) return result;
    ApplyValue(chosen);
    m_cached = chosen;
    return result;
}

CUserChunkClientCMD::CUserChunkClientCMD(uint32_t chunkId, uint32_t subId, UINT command, CWnd* target)
    : CUserChunkClient<bool>(chunkId, subId, false), m_command(command), m_target(target)
{
    // The check state depends on the command and target members, which are set after the base
    // class, so the real default can only be taken here; the false passed to the base is a
    // placeholder.
    m_default = GetCheckState();
}

CUserChunkClientCMDUI::CUserChunkClientCMDUI(UINT command, CWnd* target)
{
    m_nID = command;
    m_pOther = target;
}

// With a target, the state comes from running the command's update handling on a temporary
// CCmdUI-style object; without one, the last cached value stands in.
bool CUserChunkClientCMD::GetCheckState()
{
    if (!m_target) return m_cached;
    CUserChunkClientCMDUI state(m_command, m_target);
    state.DoUpdate(m_target, TRUE);
    return state.m_value;
}

// The command is treated as a toggle: it is sent only when the state differs, because sending it
// to a target already in the wanted state would flip it away. Without a live window nothing
// happens.
void CUserChunkClientCMD::ApplyValue(bool value)
{
    if (m_target && m_target->GetSafeHwnd() && GetCheckState() != value)
        m_target->SendMessage(WM_COMMAND, m_command, 0);
}

void CUserChunkClientCMD::Detach()
{
    // Must come before the target is cleared; afterwards GetCheckState would only return the old
    // cached value.
    m_cached = GetCheckState();
    m_target = nullptr;
}

void CUserChunkClientCMD::Attach(CWnd* target)
{
    m_target = target;
    ApplyValue(m_cached);
}

// --- Groups and parking ----------------------------------------------------------------------

void CAFTBCUserChunkClients::AddClient(CAFTBCUserChunkClientImpl* client)
{
    if (!client) return;
    // The client joins the group before registering, because registration can already deliver a
    // stored value.
    m_clients.Entries().push_back(client);
    client->Register();
}

void CAFTBCUserChunkClients::AddCommandClient(uint32_t subId, UINT command, CWnd* target)
{
    AddClient(new CUserChunkClientCMD(m_ownerId, subId, command, target));
}

void CAFTBCUserChunkClients::DetachAll()
{
    for (CAFTBCUserChunkClientImpl* client : m_clients.Entries()) client->Detach();
}

void CAFTBCUserChunkClients::AttachAll(CWnd* target)
{
    for (CAFTBCUserChunkClientImpl* client : m_clients.Entries()) client->Attach(target);
}

// Takes ownership of the group. If one with the same owner id is already parked, the earlier one
// stays and the new one is deleted, so the caller must not use its pointer afterwards.
void ParkChunkClients(CAFTBCUserChunkClients* group)
{
    if (!group) return;
    AFParkedChunkClients& table = GetParkedChunkClients();
    if (table.count(group->GetOwnerId())) {
        delete group;
        return;
    }
    table[group->GetOwnerId()].reset(group);
    // Reads the states from the target, which must therefore still be alive when a group is
    // parked.
    group->DetachAll();
}

CAFTBCUserChunkClients* TakeParkedChunkClients(uint32_t ownerId, CWnd* target)
{
    AFParkedChunkClients& table = GetParkedChunkClients();
    auto it = table.find(ownerId);
    if (it == table.end()) return nullptr;
    // Released before the entry is erased, otherwise erasing would destroy the group. Ownership
    // passes to the caller.
    CAFTBCUserChunkClients* group = it->second.release();
    table.erase(it);
    group->AttachAll(target);
    return group;
}

// --- The manager's side ----------------------------------------------------------------------

int CAFToolBarManager::FindChunkClient(uint32_t chunkId, uint32_t subId)
{
    if (!m_chunkLookupValid) {
        m_chunkLookup.clear();
        for (size_t i = 0; i < m_chunkClients.size(); ++i)
            m_chunkLookup.emplace(std::make_pair(m_chunkClients[i].chunkId, m_chunkClients[i].subId), i);
        m_chunkLookupValid = true;
    }
    auto it = m_chunkLookup.find(std::make_pair(chunkId, subId));
    return it == m_chunkLookup.end() ? -1 : static_cast<int>(it->second);
}

// Refuses a null client or an id pair already taken. If the user chunk was loaded earlier, the
// matching value is delivered right away, so registering late loses nothing; with no matching
// record the client is not called.
bool CAFToolBarManager::RegisterChunkClient(uint32_t chunkId, uint32_t subId, IAFTBCUserChunkClient* client)
{
    if (!client || FindChunkClient(chunkId, subId) >= 0) return false;
    m_chunkClients.push_back(AFChunkClientEntry{chunkId, subId, client, false});
    m_chunkLookupValid = false;
    const std::vector<uint8_t>& blob = m_chunks[kUserChunk];
    if (!m_chunkLoaded[kUserChunk]) return true;
    // The offset never passes the end of the blob, so the subtraction cannot wrap. A record with a
    // one-byte value moves it from 0 to 13.
    for (size_t at = 0; blob.size() - at > kRecordHeader;) {
        const uint32_t id = Read32(&blob[at]), sub = Read32(&blob[at + 4]), size = Read32(&blob[at + 8]);
        // Compares against the bytes left instead of adding to the offset, so a huge stated size
        // cannot overflow; a truncated record ends the walk.
        if (size > blob.size() - at - kRecordHeader) break;
        if (id == chunkId && sub == subId) {
            client->LoadChunk(chunkId, subId, size, &blob[at + kRecordHeader]);
            break;
        }
        at += kRecordHeader + size;
    }
    return true;
}

bool CAFToolBarManager::UnregisterChunkClient(uint32_t chunkId, uint32_t subId, IAFTBCUserChunkClient* client)
{
    const int index = FindChunkClient(chunkId, subId);
    // The pointer must match too, so a client whose registration was refused cannot remove the one
    // holding the id pair.
    if (index < 0 || m_chunkClients[index].client != client) return false;
    m_chunkClients.erase(m_chunkClients.begin() + index);
    m_chunkLookup.erase(std::make_pair(chunkId, subId));
    // Keeps the map valid without a rebuild: after removing position 1 of three, the entry for
    // position 2 now says 1.
    for (auto& [key, at] : m_chunkLookup)
        if (at > static_cast<size_t>(index)) --at;
    return true;
}

void CAFToolBarManager::SaveChunks(std::vector<uint8_t>& out)
{
    for (const AFChunkClientEntry& entry : m_chunkClients) {
        std::vector<uint8_t> value;
        // Clients that decline or give no bytes leave no record, so on the next dispatch they get
        // the size 0 call.
        if (!entry.client->SaveChunk(entry.chunkId, entry.subId, value) || value.empty()) continue;
        Put32(out, entry.chunkId);
        Put32(out, entry.subId);
        Put32(out, static_cast<uint32_t>(value.size()));
        out.insert(out.end(), value.begin(), value.end());
    }
}

void CAFToolBarManager::DispatchChunks()
{
    for (AFChunkClientEntry& entry : m_chunkClients) entry.delivered = false;
    // A client may unregister itself or others while it loads: copy the blob and look entries
    // up anew every time.
    const std::vector<uint8_t> blob = m_chunks[kUserChunk];
    for (size_t at = 0; blob.size() - at > kRecordHeader;) {
        const uint32_t id = Read32(&blob[at]), sub = Read32(&blob[at + 4]), size = Read32(&blob[at + 8]);
        if (size > blob.size() - at - kRecordHeader) break;
        const int index = FindChunkClient(id, sub);
        if (index >= 0) {
            // Marked before the call, since the client may change the vector while loading and
            // make this index stale.
            m_chunkClients[index].delivered = true;
            m_chunkClients[index].client->LoadChunk(id, sub, size, &blob[at + kRecordHeader]);
        }
        at += kRecordHeader + size;
    }
    // Clients without a record get size 0 and a null pointer, which the bool client takes as a
    // return to its default.
    for (size_t i = 0; i < m_chunkClients.size(); ++i) {
        if (m_chunkClients[i].delivered) continue;
        // Works on a copy, because the call may erase the entry from the vector.
        AFChunkClientEntry entry = m_chunkClients[i];
        entry.client->LoadChunk(entry.chunkId, entry.subId, 0, nullptr);
    }
}
