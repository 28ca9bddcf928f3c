// The connection of a hierarchy list view to an outside client, which learns the items the user
// selects.
#pragma once

class CHListView;
class CHierarchyNode;
struct IHListViewConnection;

// The client's side, supplied from outside.
struct IHListViewClient {
    virtual void Release() = 0;
    virtual void Attach(IHListViewConnection* connection) = 0;
    virtual void Detach(bool notifyView) = 0;

protected:
    ~IHListViewClient() = default;
};

struct IHListViewConnection {
    // Closes the connection and deletes it.
    virtual void Disconnect() = 0;
    virtual void Open() = 0;
    virtual void Close(bool notifyView) = 0;
    virtual void OnItemSelected(bool record, CHierarchyNode* node) = 0;
    virtual ~IHListViewConnection() = default;
};

class CHListViewConnection : public IHListViewConnection {
public:
    CHListViewConnection(CHListView* view, IHListViewClient* client) : m_view(view), m_client(client) {}
    CHListViewConnection(const CHListViewConnection&) = delete;
    CHListViewConnection& operator=(const CHListViewConnection&) = delete;
    ~CHListViewConnection() override;

    void Disconnect() override;
    void Open() override;
    // The client is detached and released; with notifyView the view forgets the connection.
    void Close(bool notifyView) override;
    // The selected node's entry gets the client as its connection target.
    void OnItemSelected(bool record, CHierarchyNode* node) override;

    IHListViewClient* GetClient() const { return m_client; }

private:
    CHListView* m_view;
    IHListViewClient* m_client;
};
