/*
 * Translates window roles, titles and geometry into X properties, and decodes the messages and
 * property changes that come back. The constructor interns the atoms that the other methods write
 * or compare with. Role, size hints and initial state have to be in place before the window is
 * mapped, since a window manager reads them then. Whether a manager runs is cached until a change
 * of its root property resets the answer. The methods take no lock themselves; X11Backend calls
 * them with its own held.
 */
#include "win32/backend/x11/WindowManagerHints.h"

#include "win32/kernel/CodePage.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cerrno>

namespace korvelin::x11 {

namespace {

// The Motif convention for decorations and functions, which every window manager reads.
constexpr long kHintsFunctions = 1, kHintsDecorations = 2;
// Bit 1, absent from both sets, has an inverted meaning in the Motif convention: everything except
// the bits listed.
constexpr long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
constexpr long kDecorBorder = 2, kDecorResize = 4, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32, kDecorMaximize = 64;

const char* programName() { return program_invocation_short_name ? program_invocation_short_name : "korvelin"; }

}  // namespace

WindowManagerHints::WindowManagerHints(Display* display) : display_(display), root_(DefaultRootWindow(display))
{
    const char* names[] = {"WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "WM_TAKE_FOCUS",
                           "_NET_WM_NAME",
                           "UTF8_STRING",
                           "_NET_WM_PID",
                           "_MOTIF_WM_HINTS",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_WM_WINDOW_TYPE_UTILITY",
                           "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_SUPPORTING_WM_CHECK",
                           "WM_STATE",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_ABOVE",
                           "_NET_WM_STATE_MODAL"};
    // Paired with names by position. The assertion below compares only the lengths, so a new atom
    // must go to the same place in both lists.
    Atom* targets[] = {&protocols_,   &deleteWindow_,   &takeFocus_,        &netWmName_,  &utf8_,         &netWmPid_,
                       &motifHints_,  &windowType_,     &typeNormal_,       &typeDialog_, &typeUtility_,  &typePopupMenu_,
                       &netActiveWindow_, &supportingWmCheck_, &wmState_, &netWmState_, &stateAbove_, &stateModal_};
    constexpr int count = sizeof(names) / sizeof(names[0]);
    static_assert(count == sizeof(targets) / sizeof(targets[0]));
    Atom atoms[count];
    // One round trip for the whole list. False creates atoms that do not exist yet, so later
    // comparisons work even if a window manager starts after us.
    XInternAtoms(display_, const_cast<char**>(names), count, False, atoms);
    for (int i = 0; i < count; ++i) *targets[i] = atoms[i];
}

// Can be called repeatedly for one window: properties are replaced or deleted, so nothing of an
// earlier role is left behind. X11Backend calls it again just before mapping, when modality is
// known.
void WindowManagerHints::Describe(Window window, const Role& role, bool mapped)
{
    XClassHint* cls = XAllocClassHint();
    cls->res_name = const_cast<char*>(programName());
    cls->res_class = const_cast<char*>(programName());
    XSetClassHint(display_, window, cls);
    // Frees only the structure; the name strings belong to the C library or are literals.
    XFree(cls);
    // Xlib takes format 32 data as an array of longs, even where a long has 64 bits, so an int
    // would not do here. The Atom and Motif arrays below follow the same rule.
    long pid = static_cast<long>(getpid());
    XChangeProperty(display_, window, netWmPid_, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    if (role.owner) XSetTransientForHint(display_, window, role.owner);
    else XDeleteProperty(display_, window, XA_WM_TRANSIENT_FOR);

    Atom type = typeNormal_;
    // The first match wins, so an owned tool window is a utility window and not a dialog.
    if (role.popup) type = role.noActivate ? typePopupMenu_ : typeUtility_;
    else if (role.toolWindow) type = typeUtility_;
    else if (role.owner) type = typeDialog_;
    XChangeProperty(display_, window, windowType_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    // Override-redirect windows bypass the window manager, so protocols, decorations and states
    // would have no reader.
    if (role.popup) return;

    Atom protocols[] = {deleteWindow_, takeFocus_};
    XSetWMProtocols(display_, window, protocols, 2);
    long functions = kFuncMove | kFuncClose;
    if (role.resizable) functions |= kFuncResize;
    if (role.minimizeBox) functions |= kFuncMinimize;
    if (role.maximizeBox) functions |= kFuncMaximize;
    long decorations = 0;
    if (role.decorated) {
        decorations = kDecorBorder | kDecorTitle | kDecorMenu;
        if (role.resizable) decorations |= kDecorResize;
        if (role.minimizeBox) decorations |= kDecorMinimize;
        if (role.maximizeBox) decorations |= kDecorMaximize;
    }
    // Both flags are set even when decorations is 0, which asks for no frame at all; without the
    // flag the manager would choose. A decorated, resizable window without minimize and maximize
    // boxes gets functions 4+32+2 = 38 and decorations 2+8+16+4 = 30.
    long motif[5] = {kHintsFunctions | kHintsDecorations, functions, decorations, 0, 0};
    XChangeProperty(display_, window, motifHints_, motifHints_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
    // Topmost windows ask to stay above, and modal ones say so; the state is read when the window
    // is mapped.
    if (!mapped) {
        Atom states[2];
        int count = 0;
        if (role.topmost) states[count++] = stateAbove_;
        // Modality is relative to an owner, so without one the state is not set.
        if (role.modal && role.owner) states[count++] = stateModal_;
        if (count)
            XChangeProperty(display_, window, netWmState_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(states), count);
        else
            XDeleteProperty(display_, window, netWmState_);
    }
}

void WindowManagerHints::SetTitle(Window window, const std::string& ansi)
{
    std::string utf8 = AnsiToUtf8(ansi);
    XChangeProperty(display_, window, netWmName_, utf8_, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    // WM_NAME for older window managers, in Latin-1.
    std::string latin1;
    // Bytes 0x80 to 0x9F are where the code page leaves Latin-1: 0x80, the euro sign, is U+20AC
    // and becomes a question mark, while 0xE9 stays as it is.
    for (unsigned char c : ansi) {
        char32_t u = Cp1252ToUnicode(c);
        latin1.push_back(u < 0x100 ? static_cast<char>(u) : '?');
    }
    XChangeProperty(display_, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
}

void WindowManagerHints::SetGeometry(Window window, int x, int y, int width, int height, bool resizable)
{
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = USPosition | PPosition | PSize | PWinGravity;
    hints->x = x;
    hints->y = y;
    hints->width = width;
    hints->height = height;
    // The position then means the window itself, wherever the frame puts its edges. Another
    // gravity would shift the window by the frame's size.
    hints->win_gravity = StaticGravity;
    if (!resizable) {
        hints->flags |= PMinSize | PMaxSize;
        // Equal minimum and maximum pin the size, so a fixed window needs another call whenever
        // the program resizes it, as X11Backend does.
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    }
    XSetWMNormalHints(display_, window, hints);
    XFree(hints);
}

void WindowManagerHints::SetInitialState(Window window, bool iconic)
{
    // Read when a withdrawn window is mapped, so this has to come before XMapWindow; later changes
    // go through XIconifyWindow or another map.
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = iconic ? IconicState : NormalState;
    XSetWMHints(display_, window, hints);
    XFree(hints);
}

bool WindowManagerHints::ManagerRunning()
{
    // manager_ is -1 while unknown, then 0 or 1. Only the unknown state costs a round trip.
    if (manager_ < 0) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        manager_ = XGetWindowProperty(display_, root_, supportingWmCheck_, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                                      &data) == Success &&
                   type == XA_WINDOW && count == 1;
        if (data) XFree(data);
    }
    return manager_ == 1;
}

bool WindowManagerHints::IsManagerProperty(const XPropertyEvent& e) const
{
    // Setting and deleting the property both match, so the cached answer is dropped when a manager
    // comes and when it goes.
    return e.window == root_ && e.atom == supportingWmCheck_;
}

void WindowManagerHints::RequestActivation(Window window, Time time)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = netActiveWindow_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // from an application
    e.xclient.data.l[1] = static_cast<long>(time);
    // EWMH has this request sent to the root window with these two masks, which is how it reaches
    // the window manager; the window meant is named inside the event.
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

WindowManagerHints::Protocol WindowManagerHints::ProtocolOf(const XClientMessageEvent& e) const
{
    // Format 32 has to be checked before data.l is read. For TakeFocus the caller finds the
    // timestamp in data.l[1].
    if (e.message_type != protocols_ || e.format != 32) return Protocol::Other;
    Atom which = static_cast<Atom>(e.data.l[0]);
    if (which == deleteWindow_) return Protocol::Close;
    if (which == takeFocus_) return Protocol::TakeFocus;
    return Protocol::Other;
}

long WindowManagerHints::StateAfter(const XPropertyEvent& e)
{
    // A deleted property gives -1, which stays distinct from WithdrawnState, whose value is 0.
    if (e.atom != wmState_ || e.state != PropertyNewValue) return -1;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = -1;
    // The value is read from the server now and not taken from the event, so several queued
    // changes can all report the newest state. The first item is the state, the second the icon
    // window.
    if (XGetWindowProperty(display_, e.window, wmState_, 0, 2, False, wmState_, &type, &format, &count, &after, &data) == Success &&
        data && count >= 1 && format == 32)
        state = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return state;
}

}  // namespace korvelin::x11
