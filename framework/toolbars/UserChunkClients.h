// User-chunk clients: small values that windows keep between runs in the toolbar configuration
// file. Each client owns one value under a chunk id and a sub id; the bool client bound to a
// command stores whether the command is checked in its target window and restores that state by
// sending the command. Clients are grouped per owner; a group whose view goes away while its
// owner lives on is parked and handed to the owner's next view.
#pragma once

#include "engine/core/client/dynobjlist.h"
#include "mfc/CmdUI.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <map>
#include <vector>

class CWnd;

struct IAFTBCUserChunkClient {
    // Appends the value's bytes when the ids are the client's.
    virtual bool SaveChunk(uint32_t chunkId, uint32_t subId, std::vector<uint8_t>& bytes) = 0;
    // Takes a stored value (size 0: none stored) when the ids are the client's.
    virtual bool LoadChunk(uint32_t chunkId, uint32_t subId, uint32_t size, const uint8_t* bytes) = 0;
    virtual ~IAFTBCUserChunkClient() = default;
    // The target goes away: keep the current value.
    virtual void Detach() = 0;
    // A new target: give it the kept value.
    virtual void Attach(CWnd* target) = 0;
    virtual bool SaveValue(std::vector<uint8_t>& bytes) = 0;
    virtual bool LoadValue(uint32_t size, const uint8_t* bytes) = 0;
    virtual void ReadValue(bool& value) = 0;
    virtual void ApplyValue(bool value) = 0;
};

class CAFTBCUserChunkClientImpl : public IAFTBCUserChunkClient {
public:
    CAFTBCUserChunkClientImpl(uint32_t chunkId, uint32_t subId) : m_chunkId(chunkId), m_subId(subId) {}
    ~CAFTBCUserChunkClientImpl() override { Unregister(); }

    bool SaveChunk(uint32_t chunkId, uint32_t subId, std::vector<uint8_t>& bytes) override;
    bool LoadChunk(uint32_t chunkId, uint32_t subId, uint32_t size, const uint8_t* bytes) override;

    // With the manager, when either id is not 0.
    void Register();
    void Unregister();
    uint32_t GetChunkId() const { return m_chunkId; }
    uint32_t GetSubId() const { return m_subId; }

protected:
    uint32_t m_chunkId;
    uint32_t m_subId;
};

// A client of one bool, stored as one byte.
template <class T>
class CUserChunkClient;

template <>
class CUserChunkClient<bool> : public CAFTBCUserChunkClientImpl {
public:
    CUserChunkClient(uint32_t chunkId, uint32_t subId, bool defaultValue)
        : CAFTBCUserChunkClientImpl(chunkId, subId), m_default(defaultValue)
    {
    }
    bool SaveValue(std::vector<uint8_t>& bytes) override;
    bool LoadValue(uint32_t size, const uint8_t* bytes) override;

protected:
    bool m_default;
    bool m_cached = false;
};

// Whether a command is checked in a target window.
class CUserChunkClientCMD : public CUserChunkClient<bool> {
public:
    CUserChunkClientCMD(uint32_t chunkId, uint32_t subId, UINT command, CWnd* target);
    void Detach() override;
    void Attach(CWnd* target) override;
    void ReadValue(bool& value) override { value = GetCheckState(); }
    // Sends the command to the target when its state differs from the value.
    void ApplyValue(bool value) override;
    bool GetCheckState();

private:
    UINT m_command;
    CWnd* m_target;
};

// Captures the check state that the target's update handler sets.
class CUserChunkClientCMDUI : public CCmdUI {
public:
    CUserChunkClientCMDUI(UINT command, CWnd* target);
    void Enable(BOOL) override {}
    void SetCheck(int nCheck) override
    {
        if (nCheck != 2) m_value = nCheck != 0;
    }
    void SetRadio(BOOL bOn) override { m_value = bOn != FALSE; }
    void SetText(LPCSTR) override {}

    bool m_value = false;
};

class AFTBCUserChunkClientImplVector : public dynobjlist<CAFTBCUserChunkClientImpl> {
public:
    AFTBCUserChunkClientImplVector() : dynobjlist<CAFTBCUserChunkClientImpl>(1) {}
};

// The clients of one owner.
class CAFTBCUserChunkClients {
public:
    explicit CAFTBCUserChunkClients(uint32_t ownerId) : m_ownerId(ownerId) {}
    CAFTBCUserChunkClients(const CAFTBCUserChunkClients&) = delete;
    CAFTBCUserChunkClients& operator=(const CAFTBCUserChunkClients&) = delete;

    // Takes the client over and registers it (a refused registration keeps it owned).
    void AddClient(CAFTBCUserChunkClientImpl* client);
    // A command client with the owner id as chunk id.
    void AddCommandClient(uint32_t subId, UINT command, CWnd* target);
    void DetachAll();
    void AttachAll(CWnd* target);
    uint32_t GetOwnerId() const { return m_ownerId; }
    size_t GetClientCount() const { return m_clients.Entries().size(); }
    CAFTBCUserChunkClientImpl* GetClient(size_t index) { return m_clients.Entries()[index]; }

private:
    uint32_t m_ownerId;
    AFTBCUserChunkClientImplVector m_clients;
};

// Parks a group whose view goes: its clients keep their values and stay registered. A group for
// an owner that has one parked already is deleted instead.
void ParkChunkClients(CAFTBCUserChunkClients* group);
// The parked group of the owner, attached to its new target, or null.
CAFTBCUserChunkClients* TakeParkedChunkClients(uint32_t ownerId, CWnd* target);
