/*
 * Writes the main toolbar's layout as a flat run of 16-bit words and turns that run into bytes.
 * BuildMainToolbarWords appends the header, the background list and then record after record to a
 * single Words object; item and separator write the two repeated record forms. Records carry no
 * length of their own, so the order and number of words are the format: one word too many or too
 * few shifts everything after it. ToolbarBytes is a separate last step that settles the byte
 * order.
 */
#include "tools/assets/ToolbarResource.h"

#include "resources/resource.h"

namespace assets {

namespace {

constexpr uint16_t kControlSlot = 1;
constexpr uint16_t kSeparator = 2;  // kind 0
constexpr uint16_t kFullItem = 4;
constexpr uint16_t kFrameSet = 6;
constexpr uint16_t kOverlaySet = 7;

constexpr uint32_t kAllModes = 0xFFFFFFFF;
constexpr uint32_t kEndAnchored = 0x1;

class Words {
public:
    void word(unsigned v) { words_.push_back(static_cast<uint16_t>(v)); }
    // The high word goes first, although ToolbarBytes later puts the low byte first within each
    // word. The header flags 0x2 become the words 0x0000, 0x0002 and then the bytes 00 00 02 00.
    void dword(uint32_t v)
    {
        word(v >> 16);
        word(v & 0xFFFF);
    }
    void rgb(unsigned r, unsigned g, unsigned b)
    {
        word(r);
        word(g);
        word(b);
    }
    void rect(unsigned x, unsigned y, unsigned w, unsigned h)
    {
        word(x);
        word(y);
        word(w);
        word(h);
    }
    std::vector<uint16_t>& words() { return words_; }

private:
    std::vector<uint16_t> words_;
};

// A button: the icon in every state but the disabled ones, which show the greyed twin.
void item(Words& w, unsigned command, unsigned x, unsigned y, unsigned icon, unsigned greyed, uint32_t flags)
{
    // An item takes 38 words whatever its values, so fields it has no use for are still written as
    // zeros.
    w.word(kFullItem);
    w.word(command);
    w.word(TB_BUTTON_SET);  // frame set
    w.word(TB_BUTTON_SET);  // overlay set
    for (int state = 0; state < 8; ++state)
        w.word(0);  // image offsets
    // States 3 and 7 are the disabled ones; the other six slots repeat the coloured id.
    for (int state = 0; state < 8; ++state)
        w.word(state == 3 || state == 7 ? greyed : icon);
    w.word(x);
    w.word(y);
    w.rect(0, 0, 0, 0);  // no text
    w.word(0x0101);      // text shift 1, 1
    w.rect(0, 0, 30, 25);
    w.dword(flags);
    w.dword(kAllModes);
    w.dword(0);  // feature
    w.word(0);   // feature bit
}

void separator(Words& w, unsigned image, unsigned x, unsigned y)
{
    w.word(kSeparator);
    w.word(image);
    w.word(x);
    w.word(y);
    w.word(0);  // width and height of the image
    w.word(0);
    w.dword(kAllModes);
    w.dword(0);
    w.word(0);
}

}  // namespace

std::vector<uint16_t> BuildMainToolbarWords()
{
    Words w;
    // Header: flags (ignore mode masks), fonts and colours, mode mask, feature.
    w.dword(0x2);
    w.word(0);  // default face
    w.rgb(0, 0, 0);
    w.word(500);
    w.word(0);
    w.rgb(0, 0, 0);
    w.word(800);
    w.dword(kAllModes);
    w.dword(0);
    // Extended background list, version 1, orientation 1, one set.
    w.word(0xFFFF);
    w.word(1);
    w.word(1);
    w.word(IDI_TB_BACKGROUND);
    w.word(IDI_TB_BACKGROUND_START);
    w.word(IDI_TB_BACKGROUND_END);
    w.dword(kAllModes);
    w.word(0);
    // Records in file order.
    item(w, ID_PLAYER_FILE_OPEN, 10, 4, IDI_TB_OPEN, IDI_TB_OPEN_GREY, 0);
    separator(w, IDI_TB_SEPARATOR1, 100, 6);
    item(w, ID_MODE_ROTATE, 210, 4, IDI_TB_ROTATE, IDI_TB_ROTATE_GREY, 0);
    item(w, ID_MODE_PAN, 220, 4, IDI_TB_PAN, IDI_TB_PAN_GREY, 0);
    item(w, ID_MODE_WALK, 230, 4, IDI_TB_WALK, IDI_TB_WALK_GREY, 0);
    separator(w, IDI_TB_SEPARATOR2, 300, 6);
    item(w, ID_SLIDESHOW, 305, 4, IDI_TB_SLIDESHOW, IDI_TB_SLIDESHOW_GREY, 0);
    item(w, ID_START_POSITION, 310, 4, IDI_TB_START, IDI_TB_START_GREY, 0);
    item(w, ID_VIEWPOINTS, 315, 4, IDI_TB_VIEWPOINTS, IDI_TB_VIEWPOINTS_GREY, 0);
    item(w, ID_SHADOWS, 330, 4, IDI_TB_SHADOWS, IDI_TB_SHADOWS_GREY, 0);
    item(w, ID_CLIPPLANE, 350, 4, IDI_TB_CLIPPLANE, IDI_TB_CLIPPLANE_GREY, 0);
    separator(w, IDI_TB_SEPARATOR3, 400, 6);
    item(w, ID_MOVE_UP, 410, 4, IDI_TB_UP, IDI_TB_UP_GREY, 0);
    item(w, ID_MOVE_DOWN, 420, 4, IDI_TB_DOWN, IDI_TB_DOWN_GREY, 0);
    separator(w, IDI_TB_SEPARATOR4, 500, 6);
    item(w, ID_ROOFS, 510, 4, IDI_TB_ROOFS, IDI_TB_ROOFS_GREY, 0);
    item(w, ID_BACKDROPS, 520, 4, IDI_TB_BACKDROPS, IDI_TB_BACKDROPS_GREY, 0);
    separator(w, IDI_TB_SEPARATOR5, 600, 6);
    // The floor selection box's slot.
    w.word(kControlSlot);
    w.word(IDC_FLOORBOX);
    w.rect(620, 3, 150, 22);
    w.dword(kAllModes);
    w.dword(0);
    w.word(0);
    item(w, ID_ABOUT, 710, 4, IDI_TB_ABOUT, IDI_TB_ABOUT_GREY, kEndAnchored);
    // The buttons' frames and (transparent) overlays for the eight states.
    w.word(kFrameSet);
    w.word(TB_BUTTON_SET);
    // The frame pictures need eight consecutive ids, since state n is stored as the first id plus
    // n; renumbering one of them would pair a state with the wrong picture.
    for (int state = 0; state < 8; ++state)
        w.word(IDI_TB_FRAME_FIRST + state);
    w.word(kOverlaySet);
    w.word(TB_BUTTON_SET);
    // Unlike the frame record, this one has eight zero words ahead of its ids, which makes it 18
    // words long against 10.
    for (int state = 0; state < 8; ++state)
        w.word(0);
    for (int state = 0; state < 8; ++state)
        w.word(IDI_TB_OVERLAY_FIRST + state);
    // words() yields an lvalue, so without the move the return would copy the vector.
    return std::move(w.words());
}

std::vector<uint8_t> ToolbarBytes(const std::vector<uint16_t>& words)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(words.size() * 2);
    for (uint16_t v : words) {
        // Mask and shift give the low byte first on any host; copying the memory would follow the
        // host's own byte order.
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    return bytes;
}

}  // namespace assets
