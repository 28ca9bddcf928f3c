// The clipboard as the X CLIPBOARD selection, text only: as owner it answers TARGETS,
// UTF8_STRING, STRING (Latin-1) and TEXT, sending large texts in INCR steps; as requester it
// asks the owner for UTF8_STRING (STRING from owners without it) and takes INCR answers.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace korvelin::x11 {

class ClipboardSelection {
public:
    // `window` is the (hidden) window that owns the selection and receives conversions; it
    // must select PropertyChangeMask.
    ClipboardSelection(Display* display, Window window);

    bool Own(const std::string& utf8);
    // The owner's text; false when there is none or the owner does not answer in time. Waits on
    // the connection for the answer, leaving every other event queued.
    bool Fetch(std::string& utf8);
    // Selection events and the property changes of INCR transfers; false for other events.
    bool Handle(const XEvent& event);

private:
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        std::string data;
        size_t offset = 0;
    };
    void answer(const XSelectionRequestEvent& request);
    bool sendChunk(Transfer& t);
    bool waitFor(int type, Atom atom, XEvent& out);
    bool readProperty(Atom& type, std::string& bytes);
    bool readIncremental(std::string& bytes);

    Display* display_;
    Window window_;
    Atom clipboard_, targets_, utf8_, textTarget_, incr_, timestamp_, property_;
    bool owning_ = false;
    Time ownedSince_ = CurrentTime;
    std::string text_;
    std::vector<Transfer> transfers_;
    size_t chunk_;
};

}  // namespace korvelin::x11
