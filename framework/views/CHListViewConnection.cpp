/*
 * Ties a hierarchy list view to an outside client: Open attaches the client, a selection makes it
 * the connection target of the node's entry, and Close, which Disconnect and the destructor both
 * run, detaches and releases it.
 */
#include "framework/views/CHListViewConnection.h"

#include "framework/views/CHListView.h"
#include "framework/views/CListViewItem.h"

CHListViewConnection::~CHListViewConnection() { Close(true); }

void CHListViewConnection::Disconnect()
{
    Close(true);
    delete this;
}

void CHListViewConnection::Open()
{
    if (m_client) m_client->Attach(this);
}

void CHListViewConnection::Close(bool notifyView)
{
    if (IHListViewClient* client = m_client) {
        // Cleared before the calls, so that a Close coming back from Detach cannot release the
        // client twice.
        m_client = nullptr;
        try {
            client->Detach(notifyView);
        } catch (...) {
        }
        try {
            client->Release();
        } catch (...) {
        }
    }
    if (notifyView && m_view) {
        m_view->ForgetConnection();
        m_view = nullptr;
    }
}

void CHListViewConnection::OnItemSelected(bool, CHierarchyNode* node)
{
    if (!m_view) return;
    if (CListViewItem* item = m_view->FindItemByNode(node)) item->SetConnectionTarget(m_client);
}
