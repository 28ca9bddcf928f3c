/*
 * Turns RTF bytes into an RtfDocument in one pass over the tokens. Reader::token settles skipping
 * and braces first, then hands the token to the handler for its kind, which acts by the
 * destination of the current group. Formatting lives in st_, which is copied to stack_ at an
 * opening brace and restored at the closing one, so a change ends with its group. Text, paragraph
 * marks and pictures are added at the end of doc_, and position_ advances with each of them. Font
 * names, colours and picture data collect in members until a delimiter or a closing brace
 * completes them.
 */
#include "richedit/RtfReader.h"

#include "richedit/PictureDecoder.h"
#include "richedit/RtfTokenizer.h"
#include "win32/kernel/CodePage.h"

#include <cairo.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace korvelin::richedit {

namespace {

constexpr int kMaxIndent = 31680;  // 22 inches
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 3276;
constexpr size_t kMaxTabStops = 64;
constexpr int kMaxSkipCount = 64;
constexpr int kMaxPictureDisplay = 16000;  // pixels

// What the content of the current group is read as. No handler switches back to Text: a group
// nested in another destination inherits it, and only the closing brace restores the outer one.
enum class Dest { Text, Skip, FontTable, ColorTable, Picture };

enum class Word {
    // destinations
    FontTable, ColorTable, Pict, SkipDest, ShpPict,
    // document
    Deff, DefTab,
    // paragraph
    Pard, Ql, Qc, Qr, Qj, Li, Ri, Fi, Sb, Sa, Tx,
    // character
    Plain, F, Fs, B, I, Ul, UlNone, Cf,
    // content
    Par, Line, Tab, Uc, U, Char,
    // pictures
    PngBlip, JpegBlip, OtherBlip, PicW, PicH, PicWGoal, PicHGoal, PicScaleX, PicScaleY, Bin,
    // colour table
    Red, Green, Blue,
};

struct WordInfo {
    Word word;
    char32_t ch = 0;  // Word::Char
};

const std::unordered_map<std::string_view, WordInfo>& words()
{
    // Built on first use and deliberately not destroyed, so lookups stay valid while the program
    // shuts down. The keys view string literals, which live as long.
    static const auto* table = new std::unordered_map<std::string_view, WordInfo>{
        {"fonttbl", {Word::FontTable}},
        {"colortbl", {Word::ColorTable}},
        {"pict", {Word::Pict}},
        {"shppict", {Word::ShpPict}},
        // Destinations that hold nothing of the document's text.
        {"stylesheet", {Word::SkipDest}},
        {"info", {Word::SkipDest}},
        {"header", {Word::SkipDest}},
        {"headerl", {Word::SkipDest}},
        {"headerr", {Word::SkipDest}},
        {"headerf", {Word::SkipDest}},
        {"footer", {Word::SkipDest}},
        {"footerl", {Word::SkipDest}},
        {"footerr", {Word::SkipDest}},
        {"footerf", {Word::SkipDest}},
        {"footnote", {Word::SkipDest}},
        {"annotation", {Word::SkipDest}},
        {"fldinst", {Word::SkipDest}},
        {"objdata", {Word::SkipDest}},
        {"objclass", {Word::SkipDest}},
        {"objname", {Word::SkipDest}},
        {"nonshppict", {Word::SkipDest}},
        {"pn", {Word::SkipDest}},
        {"falt", {Word::SkipDest}},
        {"listtable", {Word::SkipDest}},
        {"listoverridetable", {Word::SkipDest}},
        {"rsidtbl", {Word::SkipDest}},
        {"revtbl", {Word::SkipDest}},
        {"filetbl", {Word::SkipDest}},
        {"template", {Word::SkipDest}},
        {"bkmkstart", {Word::SkipDest}},
        {"bkmkend", {Word::SkipDest}},
        {"deff", {Word::Deff}},
        {"deftab", {Word::DefTab}},
        {"pard", {Word::Pard}},
        {"ql", {Word::Ql}},
        {"qc", {Word::Qc}},
        {"qr", {Word::Qr}},
        {"qj", {Word::Qj}},
        {"li", {Word::Li}},
        {"ri", {Word::Ri}},
        {"fi", {Word::Fi}},
        {"sb", {Word::Sb}},
        {"sa", {Word::Sa}},
        {"tx", {Word::Tx}},
        {"plain", {Word::Plain}},
        {"f", {Word::F}},
        {"fs", {Word::Fs}},
        {"b", {Word::B}},
        {"i", {Word::I}},
        {"ul", {Word::Ul}},
        {"uld", {Word::Ul}},
        {"uldb", {Word::Ul}},
        {"ulw", {Word::Ul}},
        {"ulth", {Word::Ul}},
        {"ulwave", {Word::Ul}},
        {"ulnone", {Word::UlNone}},
        {"cf", {Word::Cf}},
        {"par", {Word::Par}},
        {"sect", {Word::Par}},
        {"page", {Word::Par}},
        {"row", {Word::Par}},
        {"line", {Word::Line}},
        {"tab", {Word::Tab}},
        {"cell", {Word::Tab}},
        {"uc", {Word::Uc}},
        {"u", {Word::U}},
        {"emdash", {Word::Char, 0x2014}},
        {"endash", {Word::Char, 0x2013}},
        {"bullet", {Word::Char, 0x2022}},
        {"lquote", {Word::Char, 0x2018}},
        {"rquote", {Word::Char, 0x2019}},
        {"ldblquote", {Word::Char, 0x201C}},
        {"rdblquote", {Word::Char, 0x201D}},
        {"emspace", {Word::Char, 0x2003}},
        {"enspace", {Word::Char, 0x2002}},
        {"qmspace", {Word::Char, 0x2005}},
        {"pngblip", {Word::PngBlip}},
        {"jpegblip", {Word::JpegBlip}},
        {"emfblip", {Word::OtherBlip}},
        {"wmetafile", {Word::OtherBlip}},
        {"macpict", {Word::OtherBlip}},
        {"pmmetafile", {Word::OtherBlip}},
        {"dibitmap", {Word::OtherBlip}},
        {"wbitmap", {Word::OtherBlip}},
        {"picw", {Word::PicW}},
        {"pich", {Word::PicH}},
        {"picwgoal", {Word::PicWGoal}},
        {"pichgoal", {Word::PicHGoal}},
        {"picscalex", {Word::PicScaleX}},
        {"picscaley", {Word::PicScaleY}},
        {"bin", {Word::Bin}},
        {"red", {Word::Red}},
        {"green", {Word::Green}},
        {"blue", {Word::Blue}},
    };
    return *table;
}

// The state \plain returns to: 24 half-points are 12 points, whereas a default CharFormat has 20,
// so the two are not interchangeable.
CharFormat plainFormat()
{
    CharFormat f;
    f.halfPoints = 24;
    return f;
}

// Everything that a closing brace undoes. A setting that must outlast its group, such as the font
// table, belongs in Reader or the document instead.
struct GroupState {
    Dest dest = Dest::Text;
    CharFormat chr = plainFormat();
    ParaFormat para;
    int uc = 1;
    // Set only on the group that holds the \pict itself, so that the picture is finished once, at
    // that group's brace.
    bool ownsPicture = false;
};

// What a \pict group has supplied so far. Hex digits and \bin data both add to bytes, and
// finishPicture decodes them when the group closes.
struct PendingPicture {
    std::optional<PictureFormat> format;  // none for kinds that are not shown
    int goalWidth = 0, goalHeight = 0;      // twips
    int scaleX = 100, scaleY = 100;         // percent
    std::vector<unsigned char> bytes;
    int nibble = -1;                        // a first hex digit waiting for its second
};

int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Reader {
public:
    Reader(const char* data, size_t size, const PictureFilter& filter) : tok_(data, size), filter_(filter) {}

    // Good for one call, as the document is moved out at the end.
    RtfDocument Read()
    {
        for (RtfToken t = tok_.Next(); t.type != RtfTokenType::End; t = tok_.Next()) token(t);
        // A document cut short: close what is open so that its last picture or font counts.
        while (!stack_.empty() && overflow_ == 0) groupEnd();
        // Comes after the groups are closed, because closing one can still add a picture to the
        // last paragraph.
        finishLastParagraph();
        return std::move(doc_);
    }

private:
    void token(const RtfToken& t)
    {
        // Beyond the depth limit only braces are counted, and st_ stays as it was. With 256 groups
        // open the next brace sets overflow_ to 1, a further one makes it 2, and reading resumes
        // once both have closed.
        if (overflow_ > 0) {
            if (t.type == RtfTokenType::GroupStart) ++overflow_;
            else if (t.type == RtfTokenType::GroupEnd) --overflow_;
            return;
        }
        if (t.type == RtfTokenType::GroupStart || t.type == RtfTokenType::GroupEnd) {
            skip_ = 0;
            ignorable_ = false;
            if (t.type == RtfTokenType::GroupStart) groupStart();
            else if (!stack_.empty()) groupEnd();  // a closing brace too many is ignored
            return;
        }
        if (skip_ > 0) {  // the plain-text stand-in after \u
            // One token counts as one character, whether it is a letter, an escape or a control
            // word. A \bin counts as one together with its data, which must be taken here or its
            // bytes would be read as RTF.
            --skip_;
            if (t.type == RtfTokenType::ControlWord && t.word == "bin" && t.hasParam && t.param > 0)
                tok_.TakeBinary(static_cast<size_t>(t.param));
            return;
        }
        switch (t.type) {
        case RtfTokenType::ControlWord: controlWord(t); break;
        case RtfTokenType::ControlSymbol: controlSymbol(t.ch); break;
        case RtfTokenType::Text: textByte(t.ch, t.hex); break;
        default: break;
        }
    }

    void groupStart()
    {
        if (stack_.size() >= static_cast<size_t>(kMaxGroupDepth)) {
            overflow_ = 1;
            return;
        }
        // st_ itself is left in place, so the new group starts with the formatting around it.
        stack_.push_back(st_);
        st_.ownsPicture = false;
    }

    // Needs a saved state on stack_, which both callers check. The order matters: the font and the
    // picture flag belong to the closing group and are read before st_ is overwritten, while
    // finishPicture runs afterwards so that the picture takes the format of the text around it.
    void groupEnd()
    {
        // Stores a name that no semicolon ended, as in {\f1 Arial}.
        if (st_.dest == Dest::FontTable) commitFont();
        bool picture = st_.ownsPicture;
        st_ = stack_.back();
        stack_.pop_back();
        if (picture) finishPicture();
    }

    void controlSymbol(unsigned char c)
    {
        if (c == '*') {
            ignorable_ = true;
            return;
        }
        ignorable_ = false;
        if (st_.dest != Dest::Text) {
            // An escaped backslash or brace is a literal character of the face name.
            if (st_.dest == Dest::FontTable && (c == '\\' || c == '{' || c == '}')) fontName_ += static_cast<char>(c);
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}': append(c); break;
        case '~': append(0x00A0); break;
        case '_': append(0x2011); break;
        // The tokenizer reports a backslash before a line end as this symbol.
        case '\n': endParagraph(); break;
        default: break;  // \- optional hyphen, \: index entry, \| formula: nothing to show
        }
    }

    void controlWord(const RtfToken& t)
    {
        auto it = words().find(t.word);
        bool known = it != words().end();
        if (ignorable_) {
            ignorable_ = false;
            // An ignorable destination this reader does not know is skipped whole.
            if (!known || (it->second.word != Word::ShpPict && it->second.word != Word::Pict &&
                           it->second.word != Word::FontTable && it->second.word != Word::ColorTable)) {
                // Holds until the closing brace restores the outer destination, so nested groups
                // are skipped as well. Words that are known but not among the four exceptions,
                // such as \bkmkstart, end up here too.
                st_.dest = Dest::Skip;
                return;
            }
        }
        if (!known) return;
        Word w = it->second.word;
        int32_t p = t.param;
        // Handled before the destination is looked at: the data has to be consumed even in a
        // skipped group, since it may contain braces and backslashes. Only a picture keeps it.
        if (w == Word::Bin) {
            std::string_view bytes = tok_.TakeBinary(t.hasParam && p > 0 ? static_cast<size_t>(p) : 0);
            if (st_.dest == Dest::Picture) pict_.bytes.insert(pict_.bytes.end(), bytes.begin(), bytes.end());
            return;
        }
        switch (st_.dest) {
        case Dest::Skip: return;
        case Dest::FontTable:
            if (w == Word::F) {
                // The previous name is stored before the number changes; otherwise a name without
                // its semicolon would go to the next font.
                commitFont();
                fontNumber_ = p;
            }
            return;
        case Dest::ColorTable:
            if (w == Word::Red || w == Word::Green || w == Word::Blue) {
                int v = std::clamp(p, 0, 255);
                (w == Word::Red ? red_ : w == Word::Green ? green_ : blue_) = v;
                // Tells an entry with components, even black, from an empty one, which stands for
                // the automatic colour.
                colorSet_ = true;
            }
            return;
        case Dest::Picture: pictureWord(w, t.hasParam, p); return;
        case Dest::Text: break;
        }
        textWord(w, t.hasParam, p, it->second.ch);
    }

    // Handles words in the document's text. The destination words change only st_, so the text
    // resumes after their group, whereas the paragraph and character words change the format that
    // later appends and paragraph ends copy.
    void textWord(Word w, bool hasParam, int32_t p, char32_t ch)
    {
        CharFormat& c = st_.chr;
        ParaFormat& para = st_.para;
        // A toggle is on without a number or with any but zero: \b and \b1 switch bold on, \b0
        // switches it off.
        bool on = !hasParam || p != 0;
        switch (w) {
        case Word::FontTable:
            st_.dest = Dest::FontTable;
            fontName_.clear();
            break;
        case Word::ColorTable:
            st_.dest = Dest::ColorTable;
            red_ = green_ = blue_ = 0;
            colorSet_ = false;
            break;
        case Word::Pict:
            st_.dest = Dest::Picture;
            st_.ownsPicture = true;
            // Drops whatever an earlier picture left, so that sizes and data never mix.
            pict_ = PendingPicture{};
            break;
        case Word::SkipDest: st_.dest = Dest::Skip; break;
        case Word::ShpPict: break;  // holds the \pict that is shown
        case Word::Deff: doc_.defaultFont = p; break;
        // A missing, zero or negative distance gives the standard 720 twips, half an inch, which
        // keeps the tab distance positive.
        case Word::DefTab: doc_.defaultTab = hasParam && p > 0 ? std::min(p, kMaxIndent) : 720; break;
        case Word::Pard: para = ParaFormat{}; break;
        case Word::Ql: para.alignment = Alignment::Left; break;
        case Word::Qc: para.alignment = Alignment::Center; break;
        case Word::Qr: para.alignment = Alignment::Right; break;
        case Word::Qj: para.alignment = Alignment::Justify; break;
        case Word::Li: para.leftIndent = std::clamp(p, -kMaxIndent, kMaxIndent); break;
        case Word::Ri: para.rightIndent = std::clamp(p, -kMaxIndent, kMaxIndent); break;
        case Word::Fi: para.firstIndent = std::clamp(p, -kMaxIndent, kMaxIndent); break;
        case Word::Sb: para.spaceBefore = std::clamp(p, 0, kMaxIndent); break;
        case Word::Sa: para.spaceAfter = std::clamp(p, 0, kMaxIndent); break;
        case Word::Tx:
            if (hasParam && p > 0 && p <= kMaxIndent && para.tabs.size() < kMaxTabStops) {
                // Keeps the stops ascending and unique, whatever order they come in: with 720 and
                // 2160 present, \tx1440 goes between them and a second \tx1440 changes nothing.
                auto at = std::lower_bound(para.tabs.begin(), para.tabs.end(), p);
                if (at == para.tabs.end() || *at != p) para.tabs.insert(at, p);
            }
            break;
        case Word::Plain: c = plainFormat(); break;
        case Word::F: c.font = p; break;
        case Word::Fs: c.halfPoints = hasParam ? std::clamp(p, kMinHalfPoints, kMaxHalfPoints) : 24; break;
        case Word::B: c.bold = on; break;
        case Word::I: c.italic = on; break;
        case Word::Ul: c.underline = on; break;
        case Word::UlNone: c.underline = false; break;
        case Word::Cf:
            // Colours are resolved here and not at the end, so the table has to come before its
            // use. After {\colortbl;\red255\green0\blue0;} entry 0 is empty and \cf0 gives the
            // automatic colour, while \cf1 gives red; a number outside the table is automatic too.
            if (p >= 0 && static_cast<size_t>(p) < colors_.size() && colors_[static_cast<size_t>(p)]) {
                c.autoColor = false;
                c.color = *colors_[static_cast<size_t>(p)];
            } else {
                c.autoColor = true;
                c.color = 0;
            }
            break;
        case Word::Par: endParagraph(); break;
        case Word::Line: append(kLineBreakChar); break;
        case Word::Tab: append(U'\t'); break;
        case Word::Uc: st_.uc = std::clamp(p, 0, kMaxSkipCount); break;
        case Word::U: unicode(p); break;
        case Word::Char: append(ch); break;
        default: break;
        }
    }

    // Collects the kind and size of the picture. The last kind named wins, and a kind that is not
    // shown clears the format, which makes finishPicture leave the picture out.
    void pictureWord(Word w, bool hasParam, int32_t p)
    {
        int v = hasParam ? p : 0;
        switch (w) {
        case Word::PngBlip: pict_.format = PictureFormat::Png; break;
        case Word::JpegBlip: pict_.format = PictureFormat::Jpeg; break;
        case Word::OtherBlip: pict_.format.reset(); break;
        // Zero stands for no goal size, and finishPicture then uses the image's own pixels.
        case Word::PicWGoal: pict_.goalWidth = std::clamp(v, 0, kMaxIndent * 10); break;
        case Word::PicHGoal: pict_.goalHeight = std::clamp(v, 0, kMaxIndent * 10); break;
        case Word::PicScaleX: pict_.scaleX = std::clamp(v, 1, 10000); break;
        case Word::PicScaleY: pict_.scaleY = std::clamp(v, 1, 10000); break;
        default: break;  // \picw and \pich: the decoded size is what counts
        }
    }

    void unicode(int32_t p)
    {
        int64_t cp = p < 0 ? int64_t{p} + 65536 : p;
        skip_ = st_.uc;
        if (cp < 0 || cp > 0x10FFFF) {
            append(0xFFFD);
            return;
        }
        auto c = static_cast<char32_t>(cp);
        if (c >= 0xD800 && c <= 0xDBFF) {
            high_ = c;
            return;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            // A second half with no first half is replaced by U+FFFD, since a lone surrogate is
            // not a character.
            if (high_) c = 0x10000 + ((high_ - 0xD800) << 10) + (c - 0xDC00);
            else c = 0xFFFD;
        }
        high_ = 0;
        append(c);
    }

    // Takes a byte of plain text or of a \'hh escape, and hex tells which. A semicolon closes an
    // entry of the font or colour table.
    void textByte(unsigned char b, bool hex)
    {
        switch (st_.dest) {
        case Dest::Skip: return;
        case Dest::FontTable:
            if (b == ';') commitFont();
            else fontName_ += static_cast<char>(b);
            return;
        case Dest::ColorTable:
            if (b == ';') {
                // The place in the vector is the number \cf refers to, so an empty entry has to be
                // pushed as well.
                colors_.push_back(colorSet_ ? std::optional<COLORREF>(RGB(red_, green_, blue_)) : std::nullopt);
                red_ = green_ = blue_ = 0;
                colorSet_ = false;
            }
            return;
        case Dest::Picture: {
            int d = hexDigit(b);
            // Spaces and other bytes between the digits are passed over, and so are escapes, which
            // are not picture data.
            if (d < 0 || hex) return;
            if (pict_.nibble < 0) {
                pict_.nibble = d;
            } else {
                // The digits '4' and 'F' give 4 * 16 + 15 = 79, or 0x4F.
                pict_.bytes.push_back(static_cast<unsigned char>(pict_.nibble * 16 + d));
                pict_.nibble = -1;
            }
            return;
        }
        case Dest::Text: break;
        }
        if (b == '\t') append(U'\t');
        else if (b >= 0x20 || hex) append(Cp1252ToUnicode(b));
    }

    // Adds one character in the current format. The last run is extended where possible; a new one
    // starts in an empty paragraph, after a format change and after a picture, whose run must stay
    // one character long.
    void append(char32_t c)
    {
        // Other control characters are dropped without advancing position_, so a stray '\r' cannot
        // pass for a paragraph mark.
        if (c < 0x20 && c != U'\t' && c != kLineBreakChar) return;
        Paragraph& para = doc_.paragraphs.back();
        if (para.runs.empty() || para.runs.back().picture >= 0 || !(para.runs.back().format == st_.chr)) {
            para.runs.emplace_back();
            para.runs.back().format = st_.chr;
        }
        para.runs.back().text += c;
        // Kept for finishLastParagraph, because by then the closing braces have restored older
        // formatting.
        lastPara_ = st_.para;
        lastMark_ = st_.chr;
        ++position_;
    }

    // A paragraph takes the paragraph format in force at its end, so a \qc that follows the text
    // still centres it. The new paragraph starts with the same formats, which it keeps if nothing
    // more is added. The reference para is invalid once emplace_back has run.
    void endParagraph()
    {
        Paragraph& para = doc_.paragraphs.back();
        para.format = st_.para;
        para.markFormat = st_.chr;
        doc_.paragraphs.emplace_back();
        doc_.paragraphs.back().format = st_.para;
        doc_.paragraphs.back().markFormat = st_.chr;
        ++position_;
    }

    // Text after the last \par has no mark to give it a format, so it takes the one in force at
    // its last character or picture. An empty last paragraph keeps what endParagraph gave it.
    void finishLastParagraph()
    {
        Paragraph& para = doc_.paragraphs.back();
        if (!para.runs.empty()) {
            para.format = lastPara_;
            para.markFormat = lastMark_;
        }
    }

    // Does nothing without a name, so it may run more than once per font: in {\f1 Arial;} the
    // semicolon stores the name and the brace finds nothing left. A number that is listed again
    // replaces the earlier name.
    void commitFont()
    {
        while (!fontName_.empty() && fontName_.back() == ' ') fontName_.pop_back();
        if (!fontName_.empty()) doc_.fonts[fontNumber_] = fontName_;
        fontName_.clear();
    }

    // Decodes the collected picture and adds it as a run of its own. Without a shown format,
    // without data, when decoding fails or when the filter refuses, the document and position_
    // stay unchanged.
    void finishPicture()
    {
        // Moved out first, so that pict_ is fresh again whichever return is taken.
        PendingPicture pict = std::move(pict_);
        pict_ = PendingPicture{};
        if (!pict.format || pict.bytes.empty() || st_.dest != Dest::Text) return;
        cairo_surface_t* image = DecodePicture(*pict.format, pict.bytes.data(), pict.bytes.size());
        if (!image) return;
        Picture picture;
        // The surface is owned from here on and is released if the filter turns the picture down.
        picture.image.reset(image, cairo_surface_destroy);
        // Twips at 96 pixels per inch; without a goal size the picture's own pixels.
        double w = pict.goalWidth > 0 ? pict.goalWidth / 15.0 : cairo_image_surface_get_width(image);
        double h = pict.goalHeight > 0 ? pict.goalHeight / 15.0 : cairo_image_surface_get_height(image);
        // A goal of 1500 twips is 100 pixels, and at a scale of 50 percent 50; adding 0.5 rounds
        // to the nearest pixel. The lower bound keeps a tiny picture at least one pixel wide.
        picture.width = std::clamp(static_cast<int>(w * pict.scaleX / 100.0 + 0.5), 1, kMaxPictureDisplay);
        picture.height = std::clamp(static_cast<int>(h * pict.scaleY / 100.0 + 0.5), 1, kMaxPictureDisplay);
        // position_ has not advanced yet, so it is the position the picture itself will have.
        if (filter_ && !filter_(picture, pict.bytes, position_)) return;
        doc_.pictures.push_back(std::move(picture));
        Run run;
        run.text = std::u32string(1, kObjectChar);
        run.format = st_.chr;
        // Taken after the push, so it is the index of the picture just added.
        run.picture = static_cast<int>(doc_.pictures.size() - 1);
        doc_.paragraphs.back().runs.push_back(std::move(run));
        lastPara_ = st_.para;
        lastMark_ = st_.chr;
        ++position_;
    }

    RtfTokenizer tok_;
    // Held by reference, as tok_ reads the caller's buffer: both have to outlive the Reader, which
    // ReadRtf ensures by using it within a single call.
    const PictureFilter& filter_;
    RtfDocument doc_;
    // The states of the enclosing groups, innermost last; the current one is in st_ and not here.
    std::vector<GroupState> stack_;
    GroupState st_;
    int overflow_ = 0;       // groups open beyond the depth limit
    int skip_ = 0;           // characters still to skip after \u
    bool ignorable_ = false; // the last token was \*
    char32_t high_ = 0;      // a high surrogate waiting for its pair
    int fontNumber_ = 0;
    std::string fontName_;
    std::vector<std::optional<COLORREF>> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;
    PendingPicture pict_;
    ParaFormat lastPara_;
    CharFormat lastMark_ = plainFormat();
    // Counts as RtfDocument does, one for each character, picture and paragraph mark; whatever
    // adds content has to advance it, or the filter gets wrong positions.
    LONG position_ = 0;
};

}  // namespace

bool LooksLikeRtf(const char* data, size_t size)
{
    // The size is checked first, since the data need not be terminated.
    return size >= 5 && std::string_view(data, 5) == "{\\rtf";
}

RtfDocument ReadRtf(const char* data, size_t size, const PictureFilter& filter)
{
    return Reader(data, size, filter).Read();
}

}  // namespace korvelin::richedit
