/*
 * Shares text with other X clients through the CLIPBOARD selection, both giving and asking. As
 * owner it keeps a copy of the text and answers from the events passed in; a text too large for
 * one piece becomes a transfer that moves on when the requester deletes the property. As requester
 * it blocks for a bounded time and takes just the awaited event from the queue. Both roles use one
 * window, and answers to its own requests arrive in one property, which is cleared before each
 * request.
 */
#include "win32/backend/x11/ClipboardSelection.h"

#include "win32/kernel/CodePage.h"

#include <X11/Xatom.h>

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace korvelin::x11 {

namespace {

// An owner that does not answer within this time is taken to have no text.
constexpr std::chrono::milliseconds kAnswerTime{2000};

// Characters above U+00FF become '?': é (C3 A9) gives the byte E9, the three bytes of the euro
// sign give a single '?'. The loop relies on DecodeUtf8 using at least one byte, or `n` would not
// reach zero.
std::string utf8ToLatin1(const std::string& utf8)
{
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size();
    while (n) {
        char32_t c;
        size_t used = DecodeUtf8(p, n, c);
        out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
        p += used;
        n -= used;
    }
    return out;
}

std::string latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    // The unsigned loop variable keeps bytes from 0x80 up positive, so E9 is passed on as U+00E9.
    for (unsigned char c : latin1) AppendUtf8(out, c);
    return out;
}

struct Wanted {
    Window window;
    int type;
    Atom atom;
};

// Runs inside XCheckIfEvent, so it must not call Xlib itself. False leaves the event in the queue
// for the usual handling.
Bool matches(Display*, XEvent* e, XPointer arg)
{
    const auto* w = reinterpret_cast<const Wanted*>(arg);
    if (e->type != w->type) return False;
    if (e->type == SelectionNotify) return e->xselection.requestor == w->window && e->xselection.selection == w->atom;
    // PropertyNewValue leaves out the notices of the deletions this window makes itself in
    // readProperty.
    if (e->type == PropertyNotify)
        return e->xproperty.window == w->window && e->xproperty.atom == w->atom && e->xproperty.state == PropertyNewValue;
    return False;
}

}  // namespace

ClipboardSelection::ClipboardSelection(Display* display, Window window) : display_(display), window_(window)
{
    // The order of the names must match the indexes below. Interning them in one call saves a
    // round trip per name.
    const char* names[] = {"CLIPBOARD", "TARGETS", "UTF8_STRING", "TEXT", "INCR", "TIMESTAMP", "KORVELIN_CLIPBOARD"};
    Atom atoms[7];
    XInternAtoms(display_, const_cast<char**>(names), 7, False, atoms);
    clipboard_ = atoms[0];
    targets_ = atoms[1];
    utf8_ = atoms[2];
    textTarget_ = atoms[3];
    incr_ = atoms[4];
    timestamp_ = atoms[5];
    property_ = atoms[6];
    // The extended size is 0 when the server lacks big requests. A limit of 65535 units gives
    // pieces of 65535 * 4 - 64 = 262076 bytes; the cap is 1 MiB.
    long maxRequest = XExtendedMaxRequestSize(display_);
    if (maxRequest == 0) maxRequest = XMaxRequestSize(display_);
    // Requests are counted in 4-byte units; leave room for the request's own fields.
    chunk_ = static_cast<size_t>(std::clamp<long>(maxRequest * 4 - 64, 4096, 1 << 20));
}

bool ClipboardSelection::Own(const std::string& utf8)
{
    text_ = utf8;
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    // XSetSelectionOwner does not tell whether it succeeded, so the server is asked who the owner
    // is now. The text is stored before that, so it is in place once `owning_` is true.
    owning_ = XGetSelectionOwner(display_, clipboard_) == window_;
    return owning_;
}

bool ClipboardSelection::Fetch(std::string& utf8)
{
    Window owner = XGetSelectionOwner(display_, clipboard_);
    if (owner == None) return false;
    // Asking itself would time out: the SelectionRequest would stay in the queue, since waitFor
    // takes out just the answer and Handle does not run meanwhile.
    if (owner == window_) {
        utf8 = text_;
        return true;
    }
    // UTF-8 comes first because it holds more than Latin-1. A refusal moves on to STRING, but a
    // timeout ends the fetch at once. The caller's string is written only on success.
    for (Atom target : {utf8_, static_cast<Atom>(XA_STRING)}) {
        // Removes what an earlier answer may have left, so that it is not read as this one.
        XDeleteProperty(display_, window_, property_);
        XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
        XEvent e;
        if (!waitFor(SelectionNotify, clipboard_, e)) return false;
        if (e.xselection.property == None) continue;  // refused; try the next form
        Atom type = None;
        std::string bytes;
        if (!readProperty(type, bytes)) return false;
        if (type == incr_ && !readIncremental(bytes)) return false;
        utf8 = target == utf8_ ? bytes : latin1ToUtf8(bytes);
        return true;
    }
    return false;
}

bool ClipboardSelection::waitFor(int type, Atom atom, XEvent& out)
{
    Wanted wanted{window_, type, atom};
    auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    for (;;) {
        // XCheckIfEvent also flushes the output buffer when nothing matches, so the request is on
        // its way before poll sleeps. The deadline is fixed before the loop, so unrelated events
        // that wake poll do not extend the wait.
        if (XCheckIfEvent(display_, &out, matches, reinterpret_cast<XPointer>(&wanted))) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
}

bool ClipboardSelection::readProperty(Atom& type, std::string& bytes)
{
    bytes.clear();
    long offset = 0;
    for (;;) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, property_, offset, 1 << 16, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) != Success)
            return false;
        if (data) {
            // Text comes in 8-bit items; INCR's size (a 32-bit item) is not needed.
            if (format == 8) bytes.append(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        // Offsets count 4-byte units: a full read of 1 << 16 units brings 262144 bytes and moves
        // the offset on by 262144 / 4 = 65536.
        if (format == 8) offset += static_cast<long>(count / 4);
        if (!after || format != 8) break;
    }
    XDeleteProperty(display_, window_, property_);  // also starts an INCR transfer
    XFlush(display_);
    return true;
}

bool ClipboardSelection::readIncremental(std::string& bytes)
{
    bytes.clear();
    for (;;) {
        XEvent e;
        if (!waitFor(PropertyNotify, property_, e)) return false;
        Atom type = None;
        std::string chunk;
        if (!readProperty(type, chunk)) return false;
        if (chunk.empty()) return true;
        bytes += chunk;
    }
}

bool ClipboardSelection::Handle(const XEvent& event)
{
    switch (event.type) {
    case SelectionRequest:
        answer(event.xselectionrequest);
        return true;
    case SelectionClear:
        if (event.xselectionclear.selection == clipboard_ && event.xselectionclear.window == window_) {
            owning_ = false;
            text_.clear();
        }
        return true;
    case PropertyNotify:
        if (event.xproperty.state != PropertyDelete) return false;
        for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
            if (it->requestor != event.xproperty.window || it->property != event.xproperty.atom) continue;
            // Erasing invalidates the iterator, so the loop must be left right after it.
            if (!sendChunk(*it)) transfers_.erase(it);
            return true;
        }
        return false;
    default: return false;
    }
}

// A reply goes out in every case. Its property stays None, which means refused, for another
// selection, for an unknown target or when the text is no longer owned. The data is written before
// the reply is sent, because the requester reads it on being notified.
void ClipboardSelection::answer(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // Old clients name no property: the target's name serves.
    Atom property = request.property != None ? request.property : request.target;
    if (request.selection == clipboard_ && owning_) {
        if (request.target == targets_) {
            Atom offered[] = {targets_, utf8_, XA_STRING, textTarget_, timestamp_};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 5);
            reply.xselection.property = property;
        } else if (request.target == timestamp_) {
            long t = static_cast<long>(ownedSince_);
            XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&t), 1);
            reply.xselection.property = property;
        } else if (request.target == utf8_ || request.target == textTarget_ || request.target == XA_STRING) {
            // The transfer holds its own copy, so a SelectionClear that empties `text_` does not
            // cut it short. TEXT is answered with the type UTF8_STRING.
            Transfer t{request.requestor, property, request.target == XA_STRING ? XA_STRING : utf8_,
                       request.target == XA_STRING ? utf8ToLatin1(text_) : text_, 0};
            if (t.data.size() <= chunk_) {
                XChangeProperty(display_, t.requestor, property, t.type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(t.data.data()), static_cast<int>(t.data.size()));
            } else {
                // Too large for one request: announce the size, then a piece each time the
                // requester deletes the property.
                XSelectInput(display_, t.requestor, PropertyChangeMask);
                // Xlib takes 32-bit property items as C longs, even where a long has 64 bits.
                long size = static_cast<long>(t.data.size());
                XChangeProperty(display_, t.requestor, property, incr_, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&size), 1);
                transfers_.push_back(std::move(t));
            }
            reply.xselection.property = property;
        }
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
}

// Sends the next piece; false means the transfer is over and can be dropped. With pieces of 262076
// bytes, a text of 600000 goes out as 262076, 262076, 75848 and then 0 bytes.
bool ClipboardSelection::sendChunk(Transfer& t)
{
    size_t n = std::min(chunk_, t.data.size() - t.offset);
    XChangeProperty(display_, t.requestor, t.property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data.data() + t.offset), static_cast<int>(n));
    XFlush(display_);
    if (n == 0) {
        // The empty piece ends the transfer.
        XSelectInput(display_, t.requestor, NoEventMask);
        return false;
    }
    t.offset += n;
    return true;
}

}  // namespace korvelin::x11
