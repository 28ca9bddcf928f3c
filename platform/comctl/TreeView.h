// The tree view ("SysTreeView32"): a hierarchy of items with text, images, state and data that
// expand and collapse, one selected item, a drop-highlighted item, check boxes as state images,
// callback texts and label editing. TreeView.cpp answers the messages and keeps the items,
// TreeViewPainter.cpp places and draws the rows.
#pragma once

#include "comctl/ControlWindow.h"
#include "comctl/LabelEditor.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace korvelin::comctl {

class TreeView : public ControlWindow {
public:
    TreeView(HWND hwnd, const CREATESTRUCTA* create);
    ~TreeView() override;

protected:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void paint(HDC dc, const RECT& client) override;
    void fontChanged() override { lineHeight_ = 0; }

private:
    struct Node {
        std::string text;
        bool textCallback = false;
        int image = 0;
        int selectedImage = 0;
        int children = 0;  // cChildren as given: 0, 1 or I_CHILDRENCALLBACK
        UINT state = 0;
        LPARAM param = 0;
        int integral = 1;
        Node* parent = nullptr;
        std::vector<Node*> kids;
    };
    // One visible row.
    struct Row {
        Node* node;
        int level;
    };
    // A row's parts in client coordinates.
    struct RowBox {
        RECT line{0, 0, 0, 0};
        RECT button{0, 0, 0, 0};
        RECT state{0, 0, 0, 0};
        RECT icon{0, 0, 0, 0};
        RECT label{0, 0, 0, 0};
    };

    // TreeView.cpp: items and notifications.
    Node* fromHandle(HTREEITEM item) const;
    static HTREEITEM handleOf(Node* node) { return reinterpret_cast<HTREEITEM>(node); }
    HTREEITEM insert(const TVINSERTSTRUCTA* insert);
    bool remove(Node* node);
    void removeSubtree(Node* node);
    bool getItem(TVITEMA* item, bool extended);
    bool setItem(const TVITEMA* item, bool extended);
    HTREEITEM nextItem(HTREEITEM item, UINT code);
    bool select(Node* node, UINT code, UINT action);
    bool changeSelection(Node* node, UINT action);
    bool expand(Node* node, UINT code, bool byUser);
    bool hasChildren(Node* node);
    std::string nodeText(Node* node);
    int nodeImage(Node* node, bool selected);
    LRESULT notifyTree(UINT code, UINT action, Node* oldNode, Node* newNode, POINT at);
    bool sortChildren(Node* parent, bool recurse, PFNTVCOMPARE compare, LPARAM param);
    void makeCheckBoxImages();
    bool ensureVisible(Node* node);
    HWND editLabel(Node* node);
    void endLabelEdit(bool commit);
    void keyDown(UINT vk);
    void typeAhead(char c);
    void mouseDown(POINT p, bool right, bool doubleClick);
    void mouseUp(POINT p, bool right);
    void mouseMove(POINT p, WPARAM keys);
    bool isAncestor(Node* ancestor, Node* node) const;
    void structureChanged();
    // The scroll range and bars are brought up to date lazily, before the next use.
    void ensureLayout();
    HIMAGELIST createDragImage(Node* node);

    // TreeViewPainter.cpp: rows, geometry and drawing.
    const std::vector<Row>& rows();
    int rowOf(Node* node);
    int lineHeight() const;
    int itemHeight() const;
    int visibleCount() const;
    RowBox rowBox(int row);
    Node* hitTest(POINT p, UINT& flags);
    void scrollTo(int top, int left);
    void clampScroll();
    void drawRow(HDC dc, int row, const RowBox& box, COLORREF text, COLORREF textBack);
    LRESULT customDraw(HDC dc, DWORD stage, Node* node, int level, const RECT& rect, COLORREF& text, COLORREF& textBack);

    Node root_;
    std::unordered_set<const Node*> live_;
    std::vector<Row> rows_;
    bool rowsValid_ = false;
    bool updatingBars_ = false;
    bool layoutDirty_ = true, inLayout_ = false;
    Node* caret_ = nullptr;
    Node* drop_ = nullptr;
    Node* insertMark_ = nullptr;
    bool insertAfter_ = false;
    int top_ = 0;    // first visible row
    int left_ = 0;   // horizontal scroll in pixels
    int indent_ = 19;
    int height_ = 0;  // TVM_SETITEMHEIGHT, 0 = from the font and images
    mutable int lineHeight_ = 0;
    HIMAGELIST images_ = nullptr, stateImages_ = nullptr, checkBoxes_ = nullptr;
    COLORREF background_ = CLR_DEFAULT, text_ = CLR_DEFAULT, lines_ = CLR_DEFAULT, markColour_ = CLR_DEFAULT;
    HWND tooltips_ = nullptr;
    UINT scrollTime_ = 200;
    LabelEditor editor_;
    Node* editNode_ = nullptr;
    bool ending_ = false;
    Node* pressNode_ = nullptr;
    POINT pressPoint_{0, 0};
    bool pressRight_ = false, pressActive_ = false, editOnRelease_ = false;
    std::string search_;
    DWORD searchTime_ = 0;
};

}  // namespace korvelin::comctl
