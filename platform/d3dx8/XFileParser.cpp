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

class Parser {
public:
    explicit Parser(XTokenizer& tokens) : tokens_(tokens) {}

    bool parseDocument(XDocument& document)
    {
        for (;;) {
            XToken token = tokens_.next();
            switch (token.kind) {
            case XToken::Kind::End:
                return true;
            case XToken::Kind::Template:
                if (!skipTemplate())
                    return false;
                break;
            case XToken::Kind::Name: {
                auto object = std::make_unique<XObject>();
                object->type = std::move(token.text);
                if (!parseObject(*object, 0))
                    return false;
                document.objects.push_back(std::move(object));
                break;
            }
            case XToken::Kind::Separator:
                break;
            default:
                return fail("unexpected token at file level");
            }
        }
    }

    const std::string& message() const { return message_; }

private:
    bool fail(const char* message)
    {
        if (message_.empty())
            message_ = message;
        return false;
    }

    bool skipTemplate()
    {
        XToken name = tokens_.next();
        if (name.kind != XToken::Kind::Name)
            return fail("template without a name");
        if (tokens_.next().kind != XToken::Kind::OpenBrace)
            return fail("template without a body");
        for (;;) {
            const XToken token = tokens_.next();
            if (token.kind == XToken::Kind::CloseBrace)
                return true;
            if (token.kind == XToken::Kind::End || token.kind == XToken::Kind::Error ||
                token.kind == XToken::Kind::OpenBrace || token.kind == XToken::Kind::Template)
                return fail("unterminated template");
        }
    }

    // Called after the type name; reads an optional object name, the body and its closing brace.
    bool parseObject(XObject& object, int depth)
    {
        if (depth > kMaxDepth)
            return fail("data objects nested too deeply");
        XToken token = tokens_.next();
        if (token.kind == XToken::Kind::Name) {
            object.name = std::move(token.text);
            token = tokens_.next();
        }
        if (token.kind != XToken::Kind::OpenBrace)
            return fail("data object without a body");
        for (;;) {
            token = tokens_.next();
            switch (token.kind) {
            case XToken::Kind::CloseBrace:
                return true;
            case XToken::Kind::Guid:
            case XToken::Kind::Separator:
                break;
            case XToken::Kind::Integer:
            case XToken::Kind::Float: {
                XValue value;
                value.kind = token.kind == XToken::Kind::Integer ? XValue::Kind::Integer : XValue::Kind::Float;
                value.number = token.number;
                object.values.push_back(value);
                break;
            }
            case XToken::Kind::String: {
                XValue value;
                value.kind = XValue::Kind::String;
                value.stringIndex = static_cast<uint32_t>(object.strings.size());
                object.strings.push_back(std::move(token.text));
                object.values.push_back(value);
                break;
            }
            case XToken::Kind::Name: {
                auto child = std::make_unique<XObject>();
                child->type = std::move(token.text);
                if (!parseObject(*child, depth + 1))
                    return false;
                object.children.push_back({std::move(child), {}});
                break;
            }
            case XToken::Kind::OpenBrace: {
                // A reference: {name}, {name <guid>} or {<guid>}.
                std::string name;
                for (;;) {
                    XToken inner = tokens_.next();
                    if (inner.kind == XToken::Kind::CloseBrace)
                        break;
                    if (inner.kind == XToken::Kind::Name && name.empty())
                        name = std::move(inner.text);
                    else if (inner.kind != XToken::Kind::Guid)
                        return fail("malformed data reference");
                }
                object.children.push_back({nullptr, std::move(name)});
                break;
            }
            default:
                return fail("unexpected token in a data object");
            }
        }
    }

    XTokenizer& tokens_;
    std::string message_;
};

}  // namespace

XParseResult ParseXFile(const uint8_t* data, size_t size, XDocument& out, std::string* message)
{
    out.objects.clear();
    auto setMessage = [&](const char* text) {
        if (message)
            *message = text;
    };
    // Header: "xof ", major and minor version, the encoding and the float width.
    if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0) {
        setMessage("not a .x file");
        return XParseResult::BadHeader;
    }
    const std::string encoding(reinterpret_cast<const char*>(data + 8), 4);
    const std::string floatSize(reinterpret_cast<const char*>(data + 12), 4);
    if (floatSize != "0032" && floatSize != "0064") {
        setMessage("unknown float size");
        return XParseResult::BadHeader;
    }
    const bool compressed = encoding == "tzip" || encoding == "bzip";
    const bool binary = encoding == "bin " || encoding == "bzip";
    if (!compressed && encoding != "txt " && encoding != "bin ") {
        setMessage("unknown encoding");
        return XParseResult::BadHeader;
    }
    const uint8_t* body = data + 16;
    size_t bodySize = size - 16;
    std::vector<uint8_t> expanded;
    if (compressed) {
        if (!DecompressXFileBlocks(body, bodySize, expanded)) {
            setMessage("compressed data is damaged");
            return XParseResult::BadCompression;
        }
        body = expanded.data();
        bodySize = expanded.size();
    }
    std::unique_ptr<XTokenizer> tokens;
    if (binary)
        tokens = std::make_unique<XBinaryTokenizer>(body, bodySize, floatSize == "0064");
    else
        tokens = std::make_unique<XTextTokenizer>(body, bodySize);
    Parser parser(*tokens);
    if (!parser.parseDocument(out)) {
        out.objects.clear();
        if (message)
            *message = parser.message();
        return XParseResult::BadSyntax;
    }
    return XParseResult::Ok;
}

}  // namespace d3dx8
