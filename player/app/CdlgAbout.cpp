/*
 * Shows a rich-text document from the program's resources in a rich edit control that fills a
 * resizable dialog above a centred button. When the dialog opens, an OLE callback is installed
 * before the text, so that embedded pictures can get a storage while the text streams in. The text
 * is unpacked into a string, which the control then pulls in pieces through a read callback. The
 * icon copying is a free function, so other dialogs can use it too.
 */
#include "player/app/CdlgAbout.h"

#include "engine/core/BlockDecompressor.h"
#include "mfc/Afx.h"
#include "resources/resource.h"
#include "richedit/RichEdit.h"
#include "win32/kernel/Resources.h"

#include <cstring>
#include <cwchar>

IMPLEMENT_DYNAMIC(CdlgAbout, CAFDialogImpl)

BEGIN_MESSAGE_MAP(CdlgAbout, CAFDialogImpl)
    ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

// The rich edit's container: a storage for every embedded picture, below one root storage in
// memory.
class RichEditOleCallback : public IRichEditOleCallback {
public:
    // Takes over the caller's reference to the root storage and gives it up in the last Release.
    // The root may be null.
    explicit RichEditOleCallback(IStorage* root) : m_root(root) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IRichEditOleCallback) {
            *object = static_cast<IRichEditOleCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refCount; }
    // The count is copied first because the member is gone after delete. The catch keeps an
    // exception from the root's release from crossing the COM boundary.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG count = --m_refCount;
        if (count == 0) {
            try {
                if (m_root)
                    m_root->Release();
            } catch (...) {
            }
            delete this;
        }
        return count;
    }

    // Each call creates a new storage below the root. The number is raised before use, giving
    // Storage1, Storage2 and so on, so names do not collide within the root.
    HRESULT STDMETHODCALLTYPE GetNewStorage(LPSTORAGE* storage) override
    {
        if (!storage)
            return E_INVALIDARG;
        if (!m_root)
            return E_NOTIMPL;
        wchar_t name[32];
        std::swprintf(name, 32, L"Storage%d", ++m_storageNumber);
        return m_root->CreateStorage(name, kStorageMode, 0, 0, storage);
    }
    // S_OK lets the control insert the object; refusing here would keep pictures out of the text.
    HRESULT STDMETHODCALLTYPE QueryInsertObject(LPCLSID, LPSTORAGE, LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetInPlaceContext(LPOLEINPLACEFRAME*, LPOLEINPLACEUIWINDOW*, LPOLEINPLACEFRAMEINFO) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ShowContainerUI(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteObject(LPOLEOBJECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryAcceptData(LPDATAOBJECT, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(CHARRANGE*, DWORD, LPDATAOBJECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDragDropEffect(BOOL, DWORD, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU*) override { return E_NOTIMPL; }

    // Shared by the root and the storages below it. Exclusive sharing is required for storages
    // opened inside another one.
    static constexpr DWORD kStorageMode = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

private:
    // Private, so the object cannot be deleted from outside or placed on the stack; it ends
    // through Release.
    virtual ~RichEditOleCallback() = default;

    ULONG m_refCount = 0;
    IStorage* m_root;
    int m_storageNumber = 0;
};

// Borrows the text, which must outlive the streaming.
struct StreamSource {
    const std::string* text;
    size_t position;
};

// Hands out the next piece on each call. With 10000 bytes and a buffer of 4096 the calls deliver
// 4096, 4096 and 1808 bytes; the next reports zero bytes and a non-zero result, which ends the
// stream.
DWORD readManual(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read)
{
    auto* source = reinterpret_cast<StreamSource*>(cookie);
    const size_t left = source->text->size() - source->position;
    if (left == 0) {
        *read = 0;
        return static_cast<DWORD>(-1);
    }
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, source->text->data() + source->position, n);
    source->position += n;
    *read = static_cast<LONG>(n);
    return 0;
}

}  // namespace

// The starting window may be a child control, so its root window is asked. The dialog receives the
// same icon handles, not copies, so they must stay valid while it is open.
void CopyMainWindowIcons(CWnd* from, CWnd* dialog)
{
    HWND main = from && from->m_hWnd ? ::GetAncestor(from->m_hWnd, GA_ROOT) : nullptr;
    if (!main || !dialog || !dialog->m_hWnd)
        return;
    for (WPARAM kind : {static_cast<WPARAM>(ICON_SMALL), static_cast<WPARAM>(ICON_BIG)}) {
        const LRESULT icon = ::SendMessageA(main, WM_GETICON, kind, 0);
        ::SendMessageA(dialog->m_hWnd, WM_SETICON, kind, icon);
    }
}

// The rich edit window class must be registered before the dialog is created from its template, or
// the control in it could not be made.
CdlgAbout::CdlgAbout(CWnd* parent) : CAFDialogImpl(IDD_ABOUT, parent), m_parent(parent)
{
    AfxInitRichEdit2();
}

// Each step runs only if the one before succeeded, so a missing resource ends in an empty string.
std::string CdlgAbout::LoadManual()
{
    HRSRC resource = ::FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_MANUAL), "BINARY");
    const DWORD size = resource ? ::SizeofResource(nullptr, resource) : 0;
    HGLOBAL loaded = resource ? ::LoadResource(nullptr, resource) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes || size == 0)
        return {};
    std::string raw(static_cast<const char*>(bytes), size);
    bzlib::CZLIBDecompressor decompressor;
    if (!decompressor.Decompress(raw.data(), static_cast<uint32_t>(raw.size())))
        return raw;
    // Copied into a string because the decompressor is local and ends with this function.
    return std::string(reinterpret_cast<const char*>(decompressor.GetOutput()), decompressor.GetOutputSize());
}

BOOL CdlgAbout::OnInitDialog()
{
    CopyMainWindowIcons(m_parent, this);
    if (CWnd* manual = GetDlgItem(IDC_MANUAL)) {
        IStorage* root = nullptr;
        // Without a root storage the dialog still opens: GetNewStorage then declines, and the text
        // can be shown without its pictures.
        if (FAILED(::StgCreateStorageEx(nullptr, RichEditOleCallback::kStorageMode, STGFMT_STORAGE, 0, nullptr,
                                        nullptr, IID_IStorage, reinterpret_cast<void**>(&root))))
            root = nullptr;
        auto* callback = new RichEditOleCallback(root);
        // The count starts at 0, so this takes it to 1 before the control sees the object.
        // Otherwise a passing AddRef and Release inside the control would delete it.
        callback->AddRef();
        manual->SendMessage(EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(static_cast<IRichEditOleCallback*>(callback)));
        callback->Release();  // the control holds its own reference
        const std::string text = LoadManual();
        if (!text.empty()) {
            // A local source is enough, because SendMessage returns only after the streaming is
            // over.
            StreamSource source{&text, 0};
            EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, readManual};
            manual->SendMessage(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
        }
    }
    return CAFDialogImpl::OnInitDialog();
}

// Works upwards from the bottom edge with gaps of 2. For a client height of 400 and a button 23
// high, the button's top is 375 and the manual gets a height of 373. A size message that arrives
// before the controls exist ends at the null check.
void CdlgAbout::OnSize(UINT type, int cx, int cy)
{
    CAFDialogImpl::OnSize(type, cx, cy);
    if (type == SIZE_MINIMIZED || cx == 0 || cy == 0)
        return;
    CWnd* ok = GetDlgItem(IDCANCEL);
    CWnd* manual = GetDlgItem(IDC_MANUAL);
    if (!ok)
        return;
    CRect button;
    ok->GetWindowRect(&button);
    const int buttonTop = cy - 2 - button.Height();
    ok->SetWindowPos(nullptr, (cx - button.Width()) / 2, buttonTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (manual)
        manual->SetWindowPos(nullptr, 0, 0, cx, std::max(0, buttonTop - 2), SWP_NOZORDER);
}
