/*
 * Checks the header of a .x file, expands the body where it is compressed, and walks its tokens
 * once to build a tree of data objects. ParseXFile fills in the document's body and format flags
 * first, then parseWith runs the same recursive Parser over either the text or the binary
 * tokenizer. The tree holds types, names, references and body offsets but no values, so the body
 * bytes must stay where they are for as long as the document is used. A failure is kept in the
 * parser while false travels up the recursion, and parseWith then turns its offset into a line.
 */
#include "d3dx8/XFileParser.h"

#include "d3dx8/XFileDecompressor.h"
#include "d3dx8/XFileTokenizer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace d3dx8 {

namespace {

// Deeper nesting than this is taken as damage rather than followed (it would only exhaust the stack).
constexpr int kMaxDepth = 200;

// One pass over the structure: objects, their names, children and where their bodies lie. Values
// are checked for their place but not read.
template <class Tokens>
class Parser {
public:
    explicit Parser(Tokens& tokens) : tokens_(tokens) {}

    // Succeeds only when the tokens run out between two top-level items, so a body with nothing in
    // it gives a valid document without objects. Objects finished before a failure stay in the
    // document until ParseXFile clears them.
    bool parseDocument(XDocument& document)
    {
        for (;;) {
            XToken token = tokens_.skim();
            switch (token.kind) {
            case XToken::Kind::End:
                return true;
            case XToken::Kind::Cut:
                // The file ends inside the first token of what comes next.
                return fail(XFileProblem::CutOff, "the file ends inside a token");
            case XToken::Kind::Template:
                if (!skipTemplate())
                    return false;
                break;
            case XToken::Kind::Name: {
                auto object = std::make_unique<XObject>();
                object->type.assign(token.text);
                if (!parseObject(*object, 0))
                    return false;
                // Added only once its closing brace has been read, so the list holds no
                // half-parsed object.
                document.objects.push_back(std::move(object));
                break;
            }
            case XToken::Kind::Separator:
                break;
            default:
                return fail(XFileProblem::Structure, "unexpected token at file level");
            }
        }
    }

    const XFileFailure& failure() const { return failure_; }

private:
    // Whether the file ends here: no token is left, or the last is cut off.
    static bool endsAt(const XToken& token)
    {
        return token.kind == XToken::Kind::End || token.kind == XToken::Kind::Cut;
    }

    // Returns false so that a caller can report and leave in one statement. The first report wins;
    // the levels above only pass the false on.
    bool fail(XFileProblem problem, const char* message, std::vector<std::string> arguments = {})
    {
        if (failure_.problem == XFileProblem::None) {
            failure_.problem = problem;
            failure_.message = message;
            failure_.arguments = std::move(arguments);
            failure_.line = tokens_.position() + 1;  // an offset + 1 until the caller makes it a line
        }
        return false;
    }

    // Called after the word "template"; the declaration is checked for its shape and not recorded.
    // Its body runs to the first closing brace, so another opening brace or template before that
    // is refused. Square brackets arrive as Other tokens and are passed over.
    bool skipTemplate()
    {
        const XToken name = tokens_.skim();
        if (endsAt(name))
            return fail(XFileProblem::EndsInside, "unterminated template", {"template"});
        if (name.kind != XToken::Kind::Name)
            return fail(XFileProblem::Structure, "template without a name");
        const XToken open = tokens_.skim();
        if (endsAt(open))
            return fail(XFileProblem::EndsInside, "unterminated template", {"template"});
        if (open.kind != XToken::Kind::OpenBrace)
            return fail(XFileProblem::Structure, "template without a body");
        for (;;) {
            const XToken token = tokens_.skim();
            if (token.kind == XToken::Kind::CloseBrace)
                return true;
            if (endsAt(token))
                return fail(XFileProblem::EndsInside, "unterminated template", {"template"});
            if (token.kind == XToken::Kind::Error || token.kind == XToken::Kind::OpenBrace ||
                token.kind == XToken::Kind::Template)
                return fail(XFileProblem::Structure, "unterminated template");
        }
    }

    // Called after the type name; reads an optional object name, the body and its closing brace.
    bool parseObject(XObject& object, int depth)
    {
        // File-level objects have depth 0 and each child adds one: with a limit of 200, a chain of
        // 201 nested objects passes and the 202nd is refused.
        if (depth > kMaxDepth)
            return fail(XFileProblem::NestedTooDeep, "data objects nested too deeply", {std::to_string(kMaxDepth)});
        XToken token = tokens_.skim();
        // In "Mesh Cube {" the type is already taken and Cube becomes the name; in "Mesh {" this
        // token is the brace and the name stays empty.
        if (token.kind == XToken::Kind::Name) {
            object.name.assign(token.text);
            token = tokens_.skim();
        }
        if (token.kind != XToken::Kind::OpenBrace)
            return endsAt(token)
                       ? fail(XFileProblem::EndsInside, "data object without a body", {object.type})
                       : fail(XFileProblem::Structure, "data object without a body");
        // Both offsets are taken after a brace has been read. For "{1;}" with its opening brace at
        // offset 10, the body begins at 11 and ends at 14, just past the closing brace.
        object.bodyBegin = tokens_.position();
        for (;;) {
            // Separators and plain numbers are passed over ahead of the switch, since neither
            // changes the tree. A number that skimPlainNumber does not take still goes through
            // skim() and is accepted below.
            tokens_.skipSeparators();
            if (tokens_.skimPlainNumber(token))
                continue;
            token = tokens_.skim();
            switch (token.kind) {
            case XToken::Kind::CloseBrace:
                object.bodyEnd = tokens_.position();
                return true;
            case XToken::Kind::Guid:
            case XToken::Kind::Separator:
            case XToken::Kind::Integer:
            case XToken::Kind::Float:
            case XToken::Kind::String:
                break;
            case XToken::Kind::Name: {
                auto child = std::make_unique<XObject>();
                child->type.assign(token.text);
                // A name inside a body must start a child object. The call reads up to the child's
                // closing brace, which leaves the tokenizer back in this body.
                if (!parseObject(*child, depth + 1))
                    return false;
                // The position kept with the child is where this body goes on after it.
                object.children.push_back({std::move(child), {}, tokens_.position()});
                break;
            }
            case XToken::Kind::OpenBrace: {
                // A reference: {name}, {name <guid>} or {<guid>}.
                std::string name;
                // The first name is kept and a GUID is read but dropped; a second name or any
                // other token makes the reference malformed. A reference by GUID alone leaves the
                // name empty.
                for (;;) {
                    XToken inner = tokens_.skim();
                    if (inner.kind == XToken::Kind::CloseBrace)
                        break;
                    if (inner.kind == XToken::Kind::Name && name.empty())
                        name.assign(inner.text);
                    else if (endsAt(inner))
                        return fail(XFileProblem::EndsInside, "malformed data reference", {object.type});
                    else if (inner.kind != XToken::Kind::Guid)
                        return fail(XFileProblem::Structure, "malformed data reference");
                }
                // A null object marks the entry as a reference, so code walking the children must
                // test for it. The name is not looked up here.
                object.children.push_back({nullptr, std::move(name), tokens_.position()});
                break;
            }
            case XToken::Kind::End:
            case XToken::Kind::Cut:
                // Names the innermost open object, because the outer levels return without
                // reporting again.
                return fail(XFileProblem::EndsInside, "unexpected end in a data object", {object.type});
            default:
                return fail(XFileProblem::Structure, "unexpected token in a data object");
            }
        }
    }

    Tokens& tokens_;
    XFileFailure failure_;
};

template <class Tokens>
bool parseWith(Tokens tokens, XDocument& out, XFileFailure* failure)
{
    // The parser only refers to the tokenizer, which as a by-value parameter lives until this
    // function returns.
    Parser<Tokens> parser(tokens);
    if (parser.parseDocument(out))
        return true;
    if (failure) {
        *failure = parser.failure();
        // Where in a text file; a binary file has no lines.
        const size_t offset = static_cast<size_t>(failure->line - 1);
        // Needs out.binary and the body to be set before parsing starts. For compressed text the
        // line is counted in the expanded text.
        failure->line = out.binary ? 0 : XFileLineAt(out.body, out.bodySize, offset);
    }
    return false;
}

// A header field as words for the user: its printable characters, others as '?'.
std::string HeaderField(const uint8_t* field)
{
    // Takes exactly four bytes, as a header field has no terminator: 't', 'x', 0, 't' becomes
    // "tx?t".
    std::string text;
    for (size_t i = 0; i < 4; ++i)
        text += field[i] >= 0x20 && field[i] < 0x7F ? static_cast<char>(field[i]) : '?';
    return text;
}

}  // namespace

int XFileLineAt(const uint8_t* body, size_t size, size_t offset)
{
    int line = 1;
    for (size_t i = 0; body && i < offset && i < size; ++i)
        if (body[i] == '\n')
            ++line;
    return line;
}

XParseResult ParseXFile(const uint8_t* data, size_t size, XDocument& out, XFileFailure* failure)
{
    // Whatever the document held is dropped first, so one refused for its header is left with no
    // objects and no body.
    out.objects.clear();
    out.expanded.clear();
    out.body = nullptr;
    out.bodySize = 0;
    auto fail = [&](XFileProblem problem, const char* text, std::vector<std::string> arguments = {}) {
        if (failure) {
            *failure = XFileFailure();
            failure->problem = problem;
            failure->message = text;
            failure->arguments = std::move(arguments);
        }
    };
    // Header: "xof ", major and minor version, the encoding and the float width.
    if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0) {
        fail(XFileProblem::Header, "not a .x file");
        return XParseResult::BadHeader;
    }
    // The encoding sits in bytes 8 to 11 and the float width in bytes 12 to 15. The version in
    // bytes 4 to 7 is not looked at.
    const std::string encoding(reinterpret_cast<const char*>(data + 8), 4);
    const std::string floatSize(reinterpret_cast<const char*>(data + 12), 4);
    if (floatSize != "0032" && floatSize != "0064") {
        fail(XFileProblem::UnknownFloatSize, "unknown float size", {HeaderField(data + 12)});
        return XParseResult::BadHeader;
    }
    const bool compressed = encoding == "tzip" || encoding == "bzip";
    const bool binary = encoding == "bin " || encoding == "bzip";
    if (!compressed && encoding != "txt " && encoding != "bin ") {
        fail(XFileProblem::UnknownEncoding, "unknown encoding", {HeaderField(data + 8)});
        return XParseResult::BadHeader;
    }
    // The header itself is not compressed, and body offsets count from the byte after it.
    out.body = data + 16;
    out.bodySize = size - 16;
    if (compressed) {
        const XDecompressed expanded = DecompressXFileBlocks(out.body, out.bodySize, out.expanded);
        if (expanded != XDecompressed::Whole) {
            out.body = nullptr;
            out.bodySize = 0;
            out.expanded.clear();
            if (expanded == XDecompressed::CutOff)
                fail(XFileProblem::CutOff, "compressed data is cut off");
            else
                fail(XFileProblem::Compression, "compressed data is damaged");
            return XParseResult::BadCompression;
        }
        // From here the body points into out.expanded, so that vector must not be changed while
        // the body is in use.
        out.body = out.expanded.data();
        out.bodySize = out.expanded.size();
    }
    out.binary = binary;
    // Only the binary tokenizer is given the float width; text spells its numbers out.
    out.doubles = floatSize == "0064";
    const bool parsed = binary ? parseWith(XBinaryTokenizer(out.body, out.bodySize, out.doubles), out, failure)
                               : parseWith(XTextTokenizer(out.body, out.bodySize), out, failure);
    if (!parsed) {
        // The partial tree goes, but only now: parseWith still needed the body to find the failing
        // line.
        out.objects.clear();
        return XParseResult::BadSyntax;
    }
    return XParseResult::Ok;
}

}  // namespace d3dx8
