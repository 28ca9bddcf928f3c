// One run of the open or save dialog for an OPENFILENAMEA: the explorer-style dialog window,
// its standard controls, the hook's child dialog, the CDN_* notifications and CDM_* queries.
#pragma once

#include "comdlg/CommDlg.h"
#include "comdlg/FileFilter.h"
#include "comdlg/FolderListing.h"

#include <string>
#include <vector>

namespace korvelin::comdlg {

class FileDialog {
public:
    FileDialog(OPENFILENAMEA& ofn, bool save);
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // TRUE when a file was chosen and written to the record; FALSE when cancelled (error() is 0)
    // or when the dialog could not run or the choice did not fit (error() says why).
    BOOL Run();
    DWORD error() const { return error_; }

private:
    static INT_PTR mainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static INT_PTR childProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR handleMain(UINT msg, WPARAM wParam, LPARAM lParam);

    bool validate();
    const void* childTemplate();
    void initialState();
    void initDialog();
    void createControls();
    void createChild();
    void placeChild();
    void layout();

    void navigate(const std::string& folder);
    void fillList();
    void fillFolderCombo();
    void listSelectionChanged();
    void listActivated();
    void filterChanged();
    void onOk();
    void accept(const std::string& path);

    LRESULT notify(UINT code);
    LRESULT query(UINT msg, WPARAM wParam, LPARAM lParam);
    const std::vector<std::string>& patterns() const;
    std::string nameText() const;
    std::string title() const;
    int selectedEntry() const;

    OPENFILENAMEA& ofn_;
    bool save_;
    DWORD error_ = 0;
    std::vector<FilterEntry> filters_;
    size_t filterIndex_ = 0;
    std::vector<std::string> typedPatterns_;  // a pattern typed in the name field, until the filter changes
    std::string folder_;
    std::string initialName_;
    std::vector<FolderEntry> entries_;
    bool hasDefaultExtension_ = false;
    std::string defaultExtension_;
    std::vector<BYTE> emptyTemplate_;

    HWND dialog_ = nullptr;
    HWND child_ = nullptr;
    bool childHasStc32_ = false;
    RECT stc32_{};          // in the child's client coordinates
    SIZE childSize_{};      // as first placed
    SIZE clientSize_{};     // of the dialog as first placed
    SIZE grown_{};          // how much the dialog has grown beyond that, as last laid out
    int baseX_ = 6, baseY_ = 13;
    bool initDone_ = false;
};

}  // namespace korvelin::comdlg
