/*
 * Turns VRML 2.0 text into a scene of nodes, routes and PROTO declarations by recursive descent
 * over a token stream. Parser::parse starts one ParseRun, which checks the header, reads
 * statements until the text ends, resolves the routes and then hands over the root nodes. A PROTO
 * body is stored as tokens and parsed again for each instance, with the instance's values
 * answering its IS references. The token source, the sink scene and the depth are shared state,
 * switched for a while through Restore. Any failure is thrown as a ParseError and becomes a
 * ParserResult at the top.
 */
#include "libs/scenegraph/Parser.h"

#include "libs/scenegraph/MFields.h"
#include "libs/scenegraph/Node.h"
#include "libs/scenegraph/Proto.h"
#include "libs/scenegraph/SFields.h"
#include "libs/scenegraph/ScriptNode.h"
#include "libs/scenegraph/Tokenizer.h"
#include "win32/kernel/CNumberText.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <utility>

namespace CyberX3D {

ParsedScene::ParsedScene() = default;

ParsedScene::~ParsedScene()
{
    clear();
}

ParsedScene::ParsedScene(ParsedScene&& other) noexcept
    : nodes(std::move(other.nodes)),
      routes(std::move(other.routes)),
      protos(std::move(other.protos)),
      detachedNodes(std::move(other.detachedNodes))
{
    // The scene owns its nodes through raw pointers, so the source must end up empty; otherwise
    // both destructors would delete the same nodes. The skipped notes are not carried by a move:
    // Parser::parse takes them out first.
    other.nodes.clear();
    other.detachedNodes.clear();
}

ParsedScene& ParsedScene::operator=(ParsedScene&& other) noexcept
{
    // Assigning a scene to itself must do nothing, since clear() would delete the very nodes that
    // are about to be taken over. For any other source the old nodes are deleted first, because
    // overwriting the vectors would lose the last pointers to them.
    if (this != &other) {
        clear();
        nodes = std::move(other.nodes);
        routes = std::move(other.routes);
        protos = std::move(other.protos);
        detachedNodes = std::move(other.detachedNodes);
        other.nodes.clear();
        other.detachedNodes.clear();
    }
    return *this;
}

void ParsedScene::clear()
{
    // Nodes refer to one another and to PROTO declarations only by pointer, and no destructor
    // follows those pointers, so the order does not matter.
    for (Node* node : nodes)
        delete node;
    nodes.clear();
    for (Node* node : detachedNodes)
        delete node;
    detachedNodes.clear();
    routes.clear();
    protos.clear();
}

namespace {

using NodePtr = std::unique_ptr<Node>;
using FieldPtr = std::unique_ptr<Field>;

constexpr std::string_view kHeader = "#VRML V2.0 utf8";
// In an EXTERNPROTO url, the text after this prefix is looked up as the name of a built-in node
// type; see resolveExternProto.
constexpr std::string_view kNodeUrn = "urn:web3d:vrml97:node:";

// PROTO names visible at a place: those declared so far in its scope and those declared in the
// enclosing scopes before it.
struct ProtoScope {
    const ProtoScope* parent = nullptr;
    // Counts the parent's entries that existed when the PROTO was declared. With a value of 2, a
    // body sees the first two declarations of its parent even if the parent holds five by the time
    // the body is expanded.
    std::size_t parentVisible = 0;
    std::vector<std::pair<std::string, Proto*>> entries;

    // Searches from the newest entry to the oldest, so a later declaration of the same name wins,
    // and then goes outward scope by scope. Each scope states how much of its parent may be seen,
    // which is why the limit is updated before the loop moves on.
    Proto* find(std::string_view name) const
    {
        std::size_t visible = entries.size();
        for (const ProtoScope* scope = this; scope; scope = scope->parent) {
            for (std::size_t i = visible; i-- > 0;)
                if (scope->entries[i].first == name)
                    return scope->entries[i].second;
            visible = scope->parentVisible;
        }
        return nullptr;
    }
};

// Where a PROTO's body looks up PROTO names.
struct ScopeRef {
    const ProtoScope* scope = nullptr;
    std::size_t visible = 0;
};

// A node for a node-valued field: one the field will own, or (for Script fields) a reference.
struct NodeValue {
    // At most one of the two pointers is set. Both are null when the node was passed over, and
    // callers then drop the value.
    NodePtr owned;
    Node* reference = nullptr;
    Node* get() const { return owned ? owned.get() : reference; }
};

// The field values of one PROTO instance, for its expansion.
struct InstanceValues {
    // The vectors run parallel to the interface: slot i belongs to proto.getField(i). All start
    // out as "not given", so an object built and left untouched stands for an instance with
    // nothing but defaults, which is how checkProtoBody uses it.
    explicit InstanceValues(const Proto& p)
        : proto(p),
          values(static_cast<std::size_t>(p.getNFields())),
          hasNodes(static_cast<std::size_t>(p.getNFields()), false),
          ownedNodes(static_cast<std::size_t>(p.getNFields())),
          nodes(static_cast<std::size_t>(p.getNFields()))
    {
    }

    const Proto& proto;
    std::vector<FieldPtr> values;                 // null: the declaration's default
    // Kept apart from the node lists because an instance may give NULL or an empty list: the lists
    // are then empty, yet the declaration's default must not be used.
    std::vector<bool> hasNodes;                   // the instance gave a node value
    std::vector<std::vector<NodePtr>> ownedNodes;  // node values not placed yet
    std::vector<std::vector<Node*>> nodes;        // every node value, placed or not
};

// A ROUTE as written, with its names still unresolved because the nodes may be defined further on.
// The token is the ROUTE keyword, so a failure found at the end of the scope is reported at the
// statement itself.
struct PendingRoute {
    std::string fromNode, fromField, toNode, toField;
    Token at;
};

// The file, or one PROTO body being expanded: its own DEF names and routes.
struct Scope {
    ProtoScope* protos = nullptr;
    // A name given to a node that was passed over maps to null: a USE of it yields no node and a
    // ROUTE naming it is dropped, rather than failing as an undefined name would.
    std::unordered_map<std::string, Node*> defs;
    InstanceValues* is = nullptr;  // the values IS refers to; null outside PROTO bodies
    std::vector<PendingRoute> routes;
};

bool isKeyword(std::string_view word)
{
    static constexpr std::string_view kKeywords[] = {"DEF",   "EXTERNPROTO", "FALSE", "IS",    "NULL",
                                                      "PROTO", "ROUTE",       "TO",    "TRUE",  "USE",
                                                      "eventIn", "eventOut",  "exposedField", "field"};
    for (std::string_view keyword : kKeywords)
        if (word == keyword)
            return true;
    return false;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?
bool isVrmlFloat(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Counts the digits on both sides of the point together, so "1." and ".5" are accepted while
    // "." and "+" are not.
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        // An exponent needs a digit of its own: "1e" and "1e+" are refused, "1e+5" passes.
        std::size_t exponentDigits = 0;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == s.size();
}

// Keeps text that is no integer apart from an integer that is too large, since callers report
// different reasons for the two.
enum class IntegerParse { Ok, NotInteger, OutOfRange };

// [+-]? digits or [+-]? 0x hexdigits; the value lies within [-2^63, 2^63) when Ok.
IntegerParse parseInteger(std::string_view s, int64_t& value, bool& hex)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int base = 10;
    hex = false;
    // At least one character must follow the "0x". A bare "0x" is therefore read as decimal, stops
    // at the 'x' and comes out as NotInteger.
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        hex = true;
        i += 2;
    }
    if (i == s.size())
        return IntegerParse::NotInteger;
    uint64_t magnitude = 0;
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    // The magnitude is read as unsigned, and from_chars takes no sign for such a type, so a second
    // sign as in "+-5" is refused. The end is compared as well, because from_chars stops without
    // an error at the first character that does not fit, as in "12abc".
    const auto [end, error] = std::from_chars(first, last, magnitude, base);
    if (error == std::errc::invalid_argument || end != last)
        return IntegerParse::NotInteger;
    // Tested after the end of the text: an overlong run of digits is consumed whole and is out of
    // range, while the same run with letters behind it is no integer. The bound of 2^62 keeps the
    // conversion to a signed value and its negation from overflowing.
    if (error == std::errc::result_out_of_range || magnitude > (uint64_t(1) << 62))
        return IntegerParse::OutOfRange;
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return IntegerParse::Ok;
}

class ParseRun {
public:
    ParseRun(std::string_view text, const ParserLimits& limits, ParserCallback callback, void* data)
        : mText(text), mLimits(limits), mCallback(callback), mCallbackData(data)
    {
    }

    void run(ParsedScene& out);

private:
    // --- tokens --------------------------------------------------------------------------------
    const Token& peek() { return mSource->peek(); }
    // The parse consumes its tokens through here, so the position of the last real token is known
    // when a list turns out to be unclosed. An End token is not noted, as that would overwrite the
    // position of the last value.
    Token take()
    {
        Token t = mSource->take();
        if (t.kind != Token::Kind::End)
            noteTaken(t);
        return t;
    }
    // Throws, so no caller goes on after it. If the offending token is the end of the file, the
    // given reason and arguments are replaced by FileEndsEarly; a caller that wants to keep its
    // own reason passes another token, as parseProto does with the opening brace.
    [[noreturn]] void fail(ParseReason reason, std::vector<std::string> arguments, const Token& at)
    {
        if (isEndOfFile(at))
            failAtEndOfFile(at);
        throw ParseError(reason, std::move(arguments), at.describe(), at.line, at.offset);
    }
    // A list that meets the end of its node lacks its ']' after its last value: the message names
    // the line of that value, not the line (after blank lines, comments or the rest of the file)
    // where the parse noticed. One that meets the end of the file: the file ends early.
    [[noreturn]] void failUnclosedList(const Token& found)
    {
        if (isEndOfFile(found))
            failAtEndOfFile(found);
        throw ParseError(ParseReason::ExpectedCloseBracket, {}, found.describe(), mTakenEndLine, mTakenOffset);
    }
    // The end of the file's text, not that of a PROTO body played back.
    static bool isEndOfFile(const Token& t) { return t.kind == Token::Kind::End && t.text.empty(); }
    // A file that ends where more is asked for ends early, which is said at its last line: what
    // was expected there would be told at the line after the file's last line end, which the
    // file does not have.
    [[noreturn]] void failAtEndOfFile(const Token& end)
    {
        int line = end.line;
        std::size_t last = mText.size();
        if (last > 0 && (mText[last - 1] == '\n' || mText[last - 1] == '\r')) {
            --line;
            --last;
            if (last > 0 && mText[last] == '\n' && mText[last - 1] == '\r')
                --last;
        }
        throw ParseError(ParseReason::FileEndsEarly, {}, std::string(), std::max(line, 1), last);
    }
    void noteTaken(const Token& t)
    {
        int line = t.line;
        if (t.kind == Token::Kind::String) {
            // A string's line ends are kept in its text; "\r\n" is one.
            for (std::size_t i = 0; i < t.text.size(); ++i) {
                if (t.text[i] == '\n' || (t.text[i] == '\r' && !(i + 1 < t.text.size() && t.text[i + 1] == '\n')))
                    ++line;
            }
        }
        mTakenEndLine = line;
        mTakenOffset = t.offset;
    }
    // A closing brace cannot belong to a list of values, so it shows that the ']' was left out.
    // Other unfitting tokens are left to the value parser, which says what it expected instead.
    bool endsUnclosedList(const Token& t) const
    {
        return t.kind == Token::Kind::End || t.kind == Token::Kind::CloseBrace;
    }
    // Looks before it takes, so the token that does not fit is the one reported.
    Token expect(Token::Kind kind, ParseReason missing)
    {
        if (peek().kind != kind)
            fail(missing, {}, peek());
        return take();
    }
    Token takeWord(ParseReason missing)
    {
        if (peek().kind != Token::Kind::Word)
            fail(missing, {}, peek());
        return take();
    }
    // For places where a name is introduced or referred to. Keywords are refused there, so that a
    // forgotten name, as in "DEF USE X", is reported at once instead of being taken as a name.
    Token takeName(ParseReason missing)
    {
        Token name = takeWord(missing);
        if (isKeyword(name.text))
            fail(ParseReason::KeywordAsName, {name.text}, name);
        return name;
    }

    // --- limits --------------------------------------------------------------------------------
    void checkDepth(int depth, const Token& at)
    {
        if (depth > mLimits.maxDepth)
            fail(ParseReason::NestedTooDeep, {std::to_string(mLimits.maxDepth)}, at);
    }
    void countNodes(std::size_t count, const Token& at)
    {
        // The total grows over the whole run and covers nodes made by USE and by PROTO expansion,
        // not just those written out. Small texts that multiply their nodes thus meet the same
        // limit as long ones.
        mNodeCount += count;
        if (mNodeCount > mLimits.maxNodes)
            fail(ParseReason::TooManyNodes, {std::to_string(mLimits.maxNodes)}, at);
    }
    NodePtr newBuiltinNode(NodeType type, const Token& at)
    {
        // Counted before it is created, so that the limit is met without allocating the node.
        countNodes(1, at);
        return NodePtr(CreateBuiltinNode(type));
    }
    // An instance of a node placed one level below the current node.
    NodePtr instantiate(const Node& node, const Token& at)
    {
        // Measures the tree before copying it, so a copy that is too deep or too large is refused
        // before any memory is spent. With mDepth at 5 and a height of 2, depth 8 is checked; the
        // whole node count of the tree is added to the total.
        int height = 0;
        const std::size_t count = node.countNodes(&height);
        checkDepth(mDepth + 1 + height, at);
        countNodes(count, at);
        return NodePtr(node.createInstance());
    }
    // Hands a node that has no place in the tree to the sink scene, which deletes it in the end.
    // DEF names and script references hold plain pointers, so deleting it here could leave them
    // dangling. The pointer is released after push_back, so the node still has an owner if
    // push_back throws.
    void keepDetached(NodePtr node)
    {
        if (!node)
            return;
        mSink->detachedNodes.push_back(node.get());
        node.release();
    }

    // --- statements ----------------------------------------------------------------------------
    void checkHeader();
    void parseStatement(Scope& scope, std::vector<NodePtr>& roots);
    NodeValue parseNodeStatement(Scope& scope, bool reference);
    NodePtr parseNode(Scope& scope);
    void parseNodeBody(Scope& scope, Node& node, const Proto* restrictTo);
    void parseScriptInterface(Scope& scope, ScriptNode& script);
    void parseFieldInto(Scope& scope, Node& node, Field& field);
    void placeNodes(Node& node, Field& field, std::vector<NodeValue> values);
    std::vector<NodeValue> parseNodeValues(Scope& scope, FieldType type, bool references);
    void bindIs(Scope& scope, Node& node, const Token& name, Field* field, const Token& target);
    // Extensions of other browsers are passed over rather than refused.
    void skipUnknownValue(Scope& scope, const Token& name);
    void skipBalanced(Scope& scope, const Token& open);
    void noteSkipped(const std::string& what, const Token& at);

    // --- PROTO -----------------------------------------------------------------------------------
    void parseProto(Scope& scope);
    void parseExternProto(Scope& scope);
    void parseInterface(Scope& scope, Proto& proto);
    void registerProto(Scope& scope, std::unique_ptr<Proto> proto);
    NodePtr instantiateProto(Scope& scope, const Proto& proto, const Token& at);
    NodePtr expand(const Proto& proto, InstanceValues& values, const Token& at, bool trial);
    void checkProtoBody(const Proto& proto, const Token& at);
    const ProtoField& isTarget(const Scope& scope, const Token& target, int* index);
    const Field& isValue(const InstanceValues& values, int index) const;
    std::vector<NodeValue> isNodes(InstanceValues& values, int index, bool references, const Token& at);
    static void resolveExternProto(Proto& proto);

    // --- ROUTE ---------------------------------------------------------------------------------
    void parseRoute(Scope& scope);
    void resolveRoutes(Scope& scope);

    // --- values ----------------------------------------------------------------------------------
    void parseValue(Field& field);
    template <typename MF, typename ParseOne>
    void parseMultiple(Field& field, ParseOne parseOne);
    bool parseBool();
    int32_t parseInt32();
    uint32_t parsePixel(const Token& t);
    float parseFloat();
    double parseDouble();
    std::string parseString();
    Image parseImage();
    double toDouble(const Token& t);

    // A view, not a copy: the caller's text must stay alive for the whole run.
    std::string_view mText;
    ParserLimits mLimits;
    ParserCallback mCallback;
    void* mCallbackData;

    // Points to the file's tokenizer or, during an expansion, to the replay of a PROTO body. Both
    // live on the stack of the method that set them.
    TokenSource* mSource = nullptr;
    int mTakenEndLine = 1;         // the line where the last token taken ends
    std::size_t mTakenOffset = 0;  // and the offset where it starts
    ParsedScene* mSink = nullptr;  // where declarations, routes and detached nodes go
    // Number of nodes whose parsing is in progress, counting the current one; parseNode raises it
    // and puts it back.
    int mDepth = 0;
    int mExpansions = 0;  // PROTO expansions in progress (trial parses not counted)
    std::size_t mNodeCount = 0;
    // Sum of the body tokens of all expansions so far, trial parses included. It is not reduced
    // again, as it measures work done and not memory held.
    std::size_t mReplayedTokens = 0;
    // Tells where the body of a PROTO looks up names. The scopes pointed to live on the stack of
    // run() or expand(), and a PROTO is found by name through such a scope, so its entry is used
    // while that scope still exists.
    std::unordered_map<const Proto*, ScopeRef> mProtoScopes;
};

// Sets a variable for the length of a block and puts the former value back on every way out, an
// exception included. The methods below use it for depth, token source and sink, which must be
// nested strictly.
template <typename T>
class Restore {
public:
    Restore(T& slot, T value) : mSlot(slot), mSaved(slot) { mSlot = value; }
    ~Restore() { mSlot = mSaved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& mSlot;
    T mSaved;
};

void ParseRun::checkHeader()
{
    // Compares the start of the text alone, so more words may follow on the header line. A VRML
    // 1.0 file gets a reason of its own because it is a known format and not just foreign text.
    // Both failures quote at most 40 characters.
    if (mText.substr(0, kHeader.size()) == kHeader)
        return;
    const std::string firstLine(Tokenizer::LineAt(mText, 0).substr(0, 40));
    if (mText.starts_with("#VRML V1.0"))
        throw ParseError(ParseReason::Vrml1NotSupported, {}, firstLine, 1, 0);
    throw ParseError(ParseReason::NotVrml97, {}, firstLine, 1, 0);
}

void ParseRun::run(ParsedScene& out)
{
    checkHeader();
    // The tokenizer gets the whole text, header line included, so that line numbers and offsets
    // count from the start of the file.
    Tokenizer tokenizer(mText);
    mSource = &tokenizer;
    mSink = &out;
    ProtoScope fileProtos;
    Scope scope;
    scope.protos = &fileProtos;
    std::vector<NodePtr> roots;
    int reportedLine = 0;
    while (peek().kind != Token::Kind::End) {
        parseStatement(scope, roots);
        // Reports the line of the next unread token once a statement is finished, and skips the
        // call if that line was reported last. Several statements on one line therefore cause one
        // call.
        if (mCallback && peek().line != reportedLine) {
            reportedLine = peek().line;
            mCallback(reportedLine, mCallbackData);
        }
    }
    resolveRoutes(scope);
    // The space is reserved before any pointer is released. Otherwise a failing push_back could
    // lose a node that had already left its unique_ptr.
    out.nodes.reserve(out.nodes.size() + roots.size());
    for (NodePtr& node : roots)
        out.nodes.push_back(node.release());
}

void ParseRun::parseStatement(Scope& scope, std::vector<NodePtr>& roots)
{
    const Token& t = peek();
    if (t.isWord("PROTO"))
        return parseProto(scope);
    if (t.isWord("EXTERNPROTO"))
        return parseExternProto(scope);
    if (t.isWord("ROUTE"))
        return parseRoute(scope);
    // At this level a USE yields a full copy and not a reference, since the scene must own each of
    // its roots. A node that was passed over leaves no root.
    NodeValue value = parseNodeStatement(scope, false);
    if (value.owned)
        roots.push_back(std::move(value.owned));
}

// Reads DEF name node, USE name or a plain node. With reference set, as for Script fields, a USE
// yields the named node itself; otherwise it yields a copy, because a node in the tree has one
// parent.
NodeValue ParseRun::parseNodeStatement(Scope& scope, bool reference)
{
    const Token& t = peek();
    if (t.kind != Token::Kind::Word)
        fail(ParseReason::ExpectedNode, {}, t);
    NodeValue value;
    if (t.isWord("DEF")) {
        take();
        const Token name = takeName(ParseReason::ExpectedNameAfterDef);
        value.owned = parseNode(scope);
        if (!value.owned) {
            // The name is remembered although the node is gone, so that a later USE or ROUTE of it
            // is dropped and noted rather than refused as undefined.
            scope.defs[name.text] = nullptr;
            return value;
        }
        value.owned->setName(name.text);
        // The name is entered after the body has been read. A USE of the same name inside the body
        // therefore finds an earlier node or fails, and a node cannot be copied into itself while
        // it is half built. A name defined twice refers to the later node from here on.
        scope.defs[name.text] = value.owned.get();
    } else if (t.isWord("USE")) {
        take();
        const Token name = takeName(ParseReason::ExpectedNameAfterUse);
        const auto it = scope.defs.find(name.text);
        if (it == scope.defs.end())
            fail(ParseReason::UseOfUndefinedNode, {name.text}, name);
        if (!it->second)
            noteSkipped("USE " + name.text + " of a node passed over", name);
        else if (reference)
            value.reference = it->second;
        else
            value.owned = instantiate(*it->second, name);
    } else {
        value.owned = parseNode(scope);
    }
    return value;
}

// Takes the type name and chooses how to read the body: a PROTO is expanded, an EXTERNPROTO gives
// a standard node or a placeholder, a built-in type is read directly and an unknown type is
// skipped. A null result means the node was passed over and is not an error.
NodePtr ParseRun::parseNode(Scope& scope)
{
    const Token type = takeWord(ParseReason::ExpectedNodeType);
    if (isKeyword(type.text))
        fail(ParseReason::KeywordAsNodeType, {type.text}, type);
    Restore<int> depth(mDepth, mDepth + 1);
    checkDepth(mDepth, type);

    // Declarations come first, so that a PROTO may stand in for a standard type.
    if (const Proto* proto = scope.protos->find(type.text)) {
        if (!proto->isExternProto())
            return instantiateProto(scope, *proto, type);
        NodePtr node;
        // A resolved EXTERNPROTO behaves as the standard node it stands for. An unresolved one
        // becomes a placeholder instance. In both cases the body is held to the fields that the
        // declaration lists.
        if (proto->isResolved()) {
            node = newBuiltinNode(proto->getResolvedType(), type);
        } else {
            countNodes(1, type);
            node.reset(new ExternProtoInstanceNode(*proto));
        }
        node->setProto(proto);
        parseNodeBody(scope, *node, proto);
        return node;
    }
    NodeType builtin;
    if (!FindBuiltinNodeType(type.text, builtin)) {
        // A node type of another browser's extension: its body is passed over and the node
        // is left out of the scene.
        if (peek().kind != Token::Kind::OpenBrace)
            fail(ParseReason::UnknownNodeType, {type.text}, type);
        // Skipping needs an opening brace to find the end of the node, which is why an unknown
        // type without one is an error above.
        skipBalanced(scope, take());
        noteSkipped("node type " + type.text, type);
        return nullptr;
    }
    NodePtr node = newBuiltinNode(builtin, type);
    parseNodeBody(scope, *node, nullptr);
    return node;
}

void ParseRun::parseNodeBody(Scope& scope, Node& node, const Proto* restrictTo)
{
    expect(Token::Kind::OpenBrace, ParseReason::ExpectedBraceAfterNodeType);
    // The cast relies on nodes of type Script being ScriptNode objects; other nodes give null and
    // accept no interface declarations.
    ScriptNode* script = node.getType() == NodeType::Script ? static_cast<ScriptNode*>(&node) : nullptr;
    while (true) {
        const Token& t = peek();
        if (t.kind == Token::Kind::CloseBrace) {
            take();
            return;
        }
        if (t.kind == Token::Kind::End)
            fail(ParseReason::UnclosedNode, {node.getTypeName()}, t);
        if (t.kind != Token::Kind::Word)
            fail(ParseReason::ExpectedFieldNameOf, {node.getTypeName()}, t);
        if (t.isWord("ROUTE")) {
            parseRoute(scope);
            continue;
        }
        if (t.isWord("PROTO")) {
            parseProto(scope);
            continue;
        }
        if (t.isWord("EXTERNPROTO")) {
            parseExternProto(scope);
            continue;
        }
        if (script && (t.isWord("field") || t.isWord("eventIn") || t.isWord("eventOut") || t.isWord("exposedField"))) {
            parseScriptInterface(scope, *script);
            continue;
        }
        const Token name = take();
        // Applies to plain values and to IS alike, so it comes before both. A field that the
        // standard node has but the EXTERNPROTO does not declare is refused here.
        if (restrictTo && !restrictTo->findField(name.text))
            fail(ParseReason::ExternProtoLacksField, {restrictTo->getName(), name.text}, name);
        Field* field = node.getField(name.text);
        // Handled before the checks on events, because an event may be joined to the interface
        // with IS although it takes no value.
        if (peek().isWord("IS")) {
            take();
            const Token target = takeName(ParseReason::ExpectedIsTarget);
            bindIs(scope, node, name, field, target);
            continue;
        }
        // The name is an event of this node, so a value for it is a mistake in the file and not an
        // unknown extension. Without this test it would be skipped silently below.
        if (!field && (node.getEventInType(name.text) != FieldType::Unknown ||
                       node.getEventOutType(name.text) != FieldType::Unknown))
            fail(ParseReason::EventTakesNoValue, {name.text}, name);
        // Only standard nodes are treated leniently. For a Script or an EXTERNPROTO instance the
        // file itself states which fields exist, so an unknown name is an error.
        if (!field && !restrictTo && !node.getProto() && node.getType() != NodeType::Script) {
            // A field a later standard or another browser added to a standard node.
            skipUnknownValue(scope, name);
            noteSkipped(std::string(node.getTypeName()) + "." + name.text, name);
            continue;
        }
        if (!field)
            fail(ParseReason::NodeLacksField, {node.getTypeName(), name.text}, name);
        if (field->isEvent())
            fail(ParseReason::EventTakesNoValue, {name.text}, name);
        parseFieldInto(scope, node, *field);
    }
}

void ParseRun::noteSkipped(const std::string& what, const Token& at)
{
    // Goes to the current sink: notes from a trial parse of a PROTO body vanish with the trial
    // scene, while real expansions note the same line again for each instance.
    mSink->skipped.push_back("line " + std::to_string(at.line) + ": " + what);
}

void ParseRun::skipBalanced(Scope& scope, const Token& open)
{
    // `open` was '{' or '['; skip up to its partner, counting every kind of bracket. Names given
    // inside are remembered as passed over.
    int depth = 1;
    while (depth > 0) {
        const Token t = take();
        // The name is recorded but not taken; the next round consumes it as an ordinary word. A
        // DEF without a usable name is passed over like any other token.
        if (t.isWord("DEF") && peek().kind == Token::Kind::Word && !isKeyword(peek().text)) {
            scope.defs[peek().text] = nullptr;
            continue;
        }
        switch (t.kind) {
        case Token::Kind::OpenBrace:
        case Token::Kind::OpenBracket:
            // Skipped brackets obey the same depth limit as parsed nodes. With mDepth at 3, the
            // first bracket inside the skipped body is checked as depth 5.
            checkDepth(mDepth + ++depth, t);
            break;
        case Token::Kind::CloseBrace:
        case Token::Kind::CloseBracket:
            --depth;
            break;
        case Token::Kind::End:
            fail(open.kind == Token::Kind::OpenBrace ? ParseReason::ExpectedCloseBrace : ParseReason::ExpectedCloseBracket, {}, t);
        default:
            break;
        }
    }
}

void ParseRun::skipUnknownValue(Scope& scope, const Token& name)
{
    // Without the field's type the value is read by its shape: a list, a node (DEF, USE or a
    // type with a body), a string, TRUE/FALSE/NULL, or a run of numbers.
    const auto isNumber = [](const Token& t) {
        // Looks at the first character alone. That is enough to tell a number from the next field
        // name, and malformed numbers are skipped along with good ones.
        if (t.kind != Token::Kind::Word || t.text.empty())
            return false;
        const char c = t.text[0];
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    };
    const Token& t = peek();
    if (t.kind == Token::Kind::OpenBracket) {
        skipBalanced(scope, take());
    } else if (t.kind == Token::Kind::String) {
        take();
    } else if (t.isWord("TRUE") || t.isWord("FALSE") || t.isWord("NULL")) {
        take();
    } else if (t.isWord("USE")) {
        // The name is not looked up, since the value is dropped anyway; a USE of an undefined node
        // is no error here.
        take();
        takeName(ParseReason::ExpectedNameAfterUse);
    } else if (isNumber(t)) {
        // The number of components is unknown, so all numbers in a row are taken: for "foo 1 0 0
        // bar 2" the run ends at "bar", which is then read as the next field name.
        while (isNumber(peek()))
            take();
    } else if (t.kind == Token::Kind::Word) {
        if (t.isWord("DEF")) {
            take();
            scope.defs[takeName(ParseReason::ExpectedNameAfterDef).text] = nullptr;
        }
        takeWord(ParseReason::ExpectedNodeType);
        skipBalanced(scope, expect(Token::Kind::OpenBrace, ParseReason::ExpectedBraceAfterNodeType));
    } else {
        fail(ParseReason::ExpectedValueFor, {name.text}, t);
    }
}

void ParseRun::parseScriptInterface(Scope& scope, ScriptNode& script)
{
    const Token access = take();
    // The caller has already made sure that the word is one of the four access words, so what
    // remains after three comparisons is exposedField.
    const FieldAccess kind = access.text == "field"          ? FieldAccess::Field
                             : access.text == "eventIn"      ? FieldAccess::EventIn
                             : access.text == "eventOut"     ? FieldAccess::EventOut
                                                             : FieldAccess::ExposedField;
    const Token typeName = takeWord(ParseReason::ExpectedFieldType);
    const FieldType type = FindFieldType(typeName.text);
    if (type == FieldType::Unknown)
        fail(ParseReason::UnknownFieldType, {typeName.text}, typeName);
    const Token name = takeName(ParseReason::ExpectedFieldName);
    // A null result is taken as a name the script already has. The field is added before its value
    // is read, since the value is written straight into it.
    Field* field = script.addInterfaceField(type, name.text, kind);
    if (!field)
        fail(ParseReason::ScriptDeclaresTwice, {name.text}, name);
    if (peek().isWord("IS")) {
        take();
        const Token target = takeName(ParseReason::ExpectedIsTarget);
        bindIs(scope, script, name, field, target);
        return;
    }
    // Events end with their name; reading a value for them would swallow the next declaration.
    if (kind == FieldAccess::Field || kind == FieldAccess::ExposedField)
        parseFieldInto(scope, script, *field);
}

void ParseRun::parseFieldInto(Scope& scope, Node& node, Field& field)
{
    // The new nodes are parsed completely before placeNodes removes the old ones, so a USE in the
    // new value can still copy a node from the old value. Fields that hold no children, as in a
    // Script, ask for references instead of copies.
    if (field.isNodeField())
        placeNodes(node, field, parseNodeValues(scope, field.getType(), !node.holdsChildren(field)));
    else
        parseValue(field);
}

void ParseRun::placeNodes(Node& node, Field& field, std::vector<NodeValue> values)
{
    if (node.holdsChildren(field)) {
        // A field given twice takes the later value; the earlier nodes stay alive, since DEF
        // names may refer to them.
        for (Node* child = node.getChildNodes(); child;) {
            // Fetched before the child is detached, because detaching takes it out of the list
            // being walked.
            Node* following = child->next();
            if (child->getParentField() == &field)
                keepDetached(NodePtr(node.detachChildNode(child)));
            child = following;
        }
        for (NodeValue& value : values) {
            // Ownership passes to the parent when addChildNode accepts the node. A refused node is
            // kept detached rather than deleted, as its DEF name may already be in use.
            Node* child = value.owned.get();
            if (child && node.addChildNode(&field, child))
                value.owned.release();
            else if (child)
                keepDetached(std::move(value.owned));
        }
        return;
    }
    // A Script: references, plus the nodes written in place, which the script owns.
    auto& script = static_cast<ScriptNode&>(node);
    // The field itself stores plain pointers. Nodes written in place are adopted by the script so
    // that somebody deletes them, whereas nodes reached by USE keep the owner they have.
    std::vector<Node*> targets;
    for (NodeValue& value : values) {
        targets.push_back(value.get());
        if (value.owned) {
            script.adoptFieldNode(value.owned.get());
            value.owned.release();
        }
    }
    // An empty list comes from NULL or from a node that was passed over, and sets the field to
    // null.
    if (field.getType() == FieldType::SFNode)
        static_cast<SFNode&>(field).setValue(targets.empty() ? nullptr : targets.front());
    else
        static_cast<MFNode&>(field).setValues(std::move(targets));
}

// Reads NULL, a single node or, for MFNode, a bracketed list. A single node without brackets is
// valid for MFNode too. NULL entries and nodes that were passed over leave no gap in the result,
// which may be empty.
std::vector<NodeValue> ParseRun::parseNodeValues(Scope& scope, FieldType type, bool references)
{
    std::vector<NodeValue> values;
    if (peek().isWord("NULL")) {
        take();
        return values;
    }
    if (type == FieldType::MFNode && peek().kind == Token::Kind::OpenBracket) {
        take();
        while (peek().kind != Token::Kind::CloseBracket) {
            if (endsUnclosedList(peek()))
                failUnclosedList(peek());
            if (peek().isWord("NULL")) {
                take();
                continue;
            }
            NodeValue value = parseNodeStatement(scope, references);
            if (value.owned || value.reference)
                values.push_back(std::move(value));
        }
        take();
        return values;
    }
    NodeValue value = parseNodeStatement(scope, references);
    if (value.owned || value.reference)
        values.push_back(std::move(value));
    return values;
}

// Finds the interface field that an IS names and returns its position through index, which selects
// the slot in InstanceValues. It fails outside a PROTO body and for a name that the interface
// lacks, so index is set whenever it returns.
const ProtoField& ParseRun::isTarget(const Scope& scope, const Token& target, int* index)
{
    if (!scope.is)
        fail(ParseReason::IsOutsideProto, {}, target);
    const Proto& proto = scope.is->proto;
    for (int i = 0; i < proto.getNFields(); ++i)
        if (proto.getField(i).name == target.text) {
            *index = i;
            return proto.getField(i);
        }
    fail(ParseReason::ProtoLacksField, {proto.getName(), target.text}, target);
}

const Field& ParseRun::isValue(const InstanceValues& values, int index) const
{
    // The index must belong to a field or exposedField that holds no nodes: events have no
    // default, so the dereference would fail for them. Both callers return or continue for events
    // first.
    const auto i = static_cast<std::size_t>(index);
    return values.values[i] ? *values.values[i] : *values.proto.getField(index).defaultValue;
}

// Supplies the nodes for an IS on a node field: those the instance gave or, failing that, the
// declaration's defaults. Defaults belong to the Proto and are handed out as copies or references,
// so that each expansion can use them again.
std::vector<NodeValue> ParseRun::isNodes(InstanceValues& values, int index, bool references, const Token& at)
{
    const auto i = static_cast<std::size_t>(index);
    std::vector<Node*> sources;
    if (values.hasNodes[i]) {
        sources = values.nodes[i];
        if (!references && !values.ownedNodes[i].empty()) {
            // The first IS takes the instance's own nodes, later ones get instances of them.
            std::vector<NodeValue> moved;
            for (NodePtr& node : values.ownedNodes[i]) {
                // The nodes were parsed at the depth of the instance but may be placed deeper
                // inside the body, so the depth is checked again for the new place. Their number
                // was counted when they were parsed and is not added twice.
                int height = 0;
                node->countNodes(&height);
                checkDepth(mDepth + 1 + height, at);
            }
            for (NodePtr& node : values.ownedNodes[i])
                moved.push_back(NodeValue{std::move(node), nullptr});
            // Empties the list of owned nodes but leaves values.nodes alone. A second IS of the
            // same field then finds nothing left to move and copies from those pointers.
            values.ownedNodes[i].clear();
            return moved;
        }
    } else {
        const Field* declared = values.proto.getField(index).defaultValue;
        if (declared && declared->getType() == FieldType::SFNode) {
            if (Node* node = static_cast<const SFNode*>(declared)->getValue())
                sources.push_back(node);
        } else if (declared) {
            sources = static_cast<const MFNode*>(declared)->getValues();
        }
    }
    std::vector<NodeValue> result;
    for (Node* source : sources) {
        if (references)
            result.push_back(NodeValue{nullptr, source});
        else
            result.push_back(NodeValue{instantiate(*source, at), nullptr});
    }
    return result;
}

// Joins a field or event of a node in a PROTO body to the interface. Values are copied at once
// while the body is being expanded, so no link to the interface remains afterwards. Types must
// match exactly, and this is checked for events too, even though they carry no value.
void ParseRun::bindIs(Scope& scope, Node& node, const Token& name, Field* field, const Token& target)
{
    int index = 0;
    const ProtoField& declared = isTarget(scope, target, &index);
    FieldType type = FieldType::Unknown;
    if (field && !field->isEvent()) {
        type = field->getType();
    } else {
        // Tried as an eventIn first and as an eventOut second. A name that is neither a field nor
        // an event of the node ends in a failure.
        type = node.getEventInType(name.text);
        if (type == FieldType::Unknown)
            type = node.getEventOutType(name.text);
        if (type == FieldType::Unknown)
            fail(ParseReason::NodeLacksFieldOrEvent, {node.getTypeName(), name.text}, name);
    }
    if (type != declared.type)
        fail(ParseReason::IsJoinsOtherTypes, {name.text, FieldTypeName(type), declared.name, FieldTypeName(declared.type)},
             target);
    // An event joined to an event, or a field joined to an event of the interface, carries no
    // value: the field keeps its default.
    if (!field || field->isEvent() || declared.access == FieldAccess::EventIn ||
        declared.access == FieldAccess::EventOut)
        return;
    // isNodes gives references for a Script field and otherwise nodes to own, which is the same
    // choice parseFieldInto makes for values written out.
    if (field->isNodeField())
        placeNodes(node, *field, isNodes(*scope.is, index, !node.holdsChildren(*field), target));
    else
        field->copyValueFrom(isValue(*scope.is, index));
}

void ParseRun::parseProto(Scope& scope)
{
    take();
    const Token name = takeName(ParseReason::ExpectedProtoName);
    auto proto = std::make_unique<Proto>(name.text, false);
    expect(Token::Kind::OpenBracket, ParseReason::ExpectedProtoInterface);
    parseInterface(scope, *proto);
    const Token open = expect(Token::Kind::OpenBrace, ParseReason::ExpectedProtoBody);
    std::vector<Token>& body = proto->getBody();
    // Stores the tokens up to the brace that matches the opening one. Braces alone are counted: in
    // "{ A { } }" the level goes 1, 2, 1, 0 and the last brace is left out of the body. Strings
    // are tokens of their own, so braces inside them do not count.
    for (int level = 1;;) {
        Token t = take();
        // The opening brace is passed as the position, so the message points to the start of the
        // unclosed body and the reason is not replaced by FileEndsEarly.
        if (t.kind == Token::Kind::End)
            fail(ParseReason::ProtoBodyNotClosed, {proto->getName()}, open);
        if (t.kind == Token::Kind::OpenBrace)
            ++level;
        if (t.kind == Token::Kind::CloseBrace && --level == 0) {
            // Kept for the replay, so that an error at the end of the body can name the place of
            // the closing brace.
            proto->mBodyEndLine = t.line;
            proto->mBodyEndOffset = t.offset;
            break;
        }
        body.push_back(std::move(t));
    }
    const Proto* declared = proto.get();
    // Registration must come before the trial parse, which looks up the scope of the body. The raw
    // pointer stays valid because the Proto object does not move when its unique_ptr does.
    registerProto(scope, std::move(proto));
    // A body is checked once where it is declared; its expansions then parse the same tokens.
    if (mExpansions == 0)
        checkProtoBody(*declared, name);
}

void ParseRun::parseExternProto(Scope& scope)
{
    take();
    const Token name = takeName(ParseReason::ExpectedExternProtoName);
    auto proto = std::make_unique<Proto>(name.text, true);
    expect(Token::Kind::OpenBracket, ParseReason::ExpectedExternProtoInterface);
    parseInterface(scope, *proto);
    // Read as an ordinary MFString value, so a single string without brackets works as well as a
    // list.
    MFString urls("url");
    parseValue(urls);
    proto->getUrls() = urls.getValues();
    // Needs both the interface and the urls, so it runs after they have been read.
    resolveExternProto(*proto);
    registerProto(scope, std::move(proto));
}

// Reads the declarations between the brackets and takes the closing one. A PROTO's fields and
// exposedFields must be followed by a default value; events and all entries of an EXTERNPROTO have
// none, and their defaultValue stays null.
void ParseRun::parseInterface(Scope& scope, Proto& proto)
{
    while (peek().kind != Token::Kind::CloseBracket) {
        const Token access = takeWord(ParseReason::ExpectedFieldAccess);
        FieldAccess kind;
        if (access.text == "field")
            kind = FieldAccess::Field;
        else if (access.text == "exposedField")
            kind = FieldAccess::ExposedField;
        else if (access.text == "eventIn")
            kind = FieldAccess::EventIn;
        else if (access.text == "eventOut")
            kind = FieldAccess::EventOut;
        else
            fail(ParseReason::ExpectedFieldAccess, {}, access);
        const Token typeName = takeWord(ParseReason::ExpectedFieldType);
        const FieldType type = FindFieldType(typeName.text);
        if (type == FieldType::Unknown)
            fail(ParseReason::UnknownFieldType, {typeName.text}, typeName);
        const Token name = takeName(ParseReason::ExpectedFieldName);
        // Duplicates are refused, so a name leads to a single slot when instances and IS look it
        // up.
        if (proto.findField(name.text))
            fail(ParseReason::ProtoDeclaresTwice, {proto.getName(), name.text}, name);
        ProtoField declared{name.text, type, kind, nullptr};
        if (!proto.isExternProto() && (kind == FieldAccess::Field || kind == FieldAccess::ExposedField)) {
            FieldPtr value(Field::Create(type, name.text, kind));
            if (value->isNodeField()) {
                // Default nodes are parsed in the scope around the declaration, so their DEF and
                // USE names belong there and not to the body. References are not asked for, hence
                // each value is a node that the Proto can adopt.
                std::vector<NodeValue> nodes = parseNodeValues(scope, type, false);
                for (NodeValue& node : nodes) {
                    if (type == FieldType::SFNode)
                        static_cast<SFNode&>(*value).setValue(node.owned.get());
                    else
                        static_cast<MFNode&>(*value).addValue(node.owned.get());
                    proto.adoptDefaultNode(node.owned.release());
                }
            } else {
                parseValue(*value);
            }
            declared.defaultValue = value.release();
        }
        proto.addField(std::move(declared));
    }
    take();
}

void ParseRun::registerProto(Scope& scope, std::unique_ptr<Proto> proto)
{
    Proto* declared = proto.get();
    mSink->protos.push_back(std::move(proto));
    // The body sees the declarations before this one, not itself: no recursion.
    mProtoScopes[declared] = ScopeRef{scope.protos, scope.protos->entries.size()};
    scope.protos->entries.emplace_back(declared->getName(), declared);
}

// Tries the urls in order and settles on the first that names a built-in type with a matching
// interface. If none fits, the declaration stays unresolved and its instances become placeholders.
void ParseRun::resolveExternProto(Proto& proto)
{
    for (const std::string& url : proto.getUrls()) {
        if (!url.starts_with(kNodeUrn))
            continue;
        NodeType type;
        if (!FindBuiltinNodeType(std::string_view(url).substr(kNodeUrn.size()), type))
            continue;
        // The standard node must offer every declared field and event with its type.
        const NodePtr probe(CreateBuiltinNode(type));
        bool matches = true;
        for (int i = 0; i < proto.getNFields() && matches; ++i) {
            const ProtoField& declared = proto.getField(i);
            switch (declared.access) {
            case FieldAccess::Field:
            case FieldAccess::ExposedField: {
                const Field* field = probe->getField(declared.name);
                matches = field && !field->isEvent() && field->getType() == declared.type;
                break;
            }
            case FieldAccess::EventIn:
                matches = probe->getEventInType(declared.name) == declared.type;
                break;
            case FieldAccess::EventOut:
                matches = probe->getEventOutType(declared.name) == declared.type;
                break;
            }
        }
        if (matches) {
            proto.setResolvedType(type);
            return;
        }
    }
}

// Collects the values an instance gives and then expands the body with them. Nothing is placed in
// the tree while the instance is being read; the nodes wait in values until an IS in the body
// takes them.
NodePtr ParseRun::instantiateProto(Scope& scope, const Proto& proto, const Token& at)
{
    InstanceValues values(proto);
    expect(Token::Kind::OpenBrace, ParseReason::ExpectedBraceAfterNodeType);
    while (true) {
        const Token& t = peek();
        if (t.kind == Token::Kind::CloseBrace) {
            take();
            break;
        }
        if (t.kind == Token::Kind::End)
            fail(ParseReason::UnclosedNode, {proto.getName()}, t);
        if (t.kind != Token::Kind::Word)
            fail(ParseReason::ExpectedFieldNameOf, {proto.getName()}, t);
        if (t.isWord("ROUTE")) {
            parseRoute(scope);
            continue;
        }
        if (t.isWord("PROTO")) {
            parseProto(scope);
            continue;
        }
        if (t.isWord("EXTERNPROTO")) {
            parseExternProto(scope);
            continue;
        }
        const Token name = take();
        int index = -1;
        for (int i = 0; i < proto.getNFields(); ++i)
            if (proto.getField(i).name == name.text)
                index = i;
        if (index < 0)
            fail(ParseReason::ProtoLacksField, {proto.getName(), name.text}, name);
        const ProtoField& declared = proto.getField(index);
        const auto slot = static_cast<std::size_t>(index);
        const bool event = declared.access == FieldAccess::EventIn || declared.access == FieldAccess::EventOut;

        // A repeated field takes the later value.
        auto replaceNodes = [&](std::vector<NodeValue> nodes) {
            // Nodes from an earlier value of the same field are kept alive instead of deleted,
            // since DEF names may point to them.
            for (NodePtr& node : values.ownedNodes[slot])
                keepDetached(std::move(node));
            values.ownedNodes[slot].clear();
            values.nodes[slot].clear();
            for (NodeValue& node : nodes) {
                values.nodes[slot].push_back(node.owned.get());
                values.ownedNodes[slot].push_back(std::move(node.owned));
            }
            // Set even for an empty list, so that NULL overrides the default of the declaration.
            values.hasNodes[slot] = true;
        };

        if (peek().isWord("IS")) {
            take();
            const Token target = takeName(ParseReason::ExpectedIsTarget);
            int outerIndex = 0;
            const ProtoField& outer = isTarget(scope, target, &outerIndex);
            if (outer.type != declared.type)
                fail(ParseReason::IsJoinsOtherTypes,
                     {declared.name, FieldTypeName(declared.type), outer.name, FieldTypeName(outer.type)}, target);
            // With an event on either side there is no value to pass on; a field joined to an
            // outer event keeps its declared default.
            if (event || outer.access == FieldAccess::EventIn || outer.access == FieldAccess::EventOut)
                continue;
            // This IS stands in a body that is itself being expanded, so the value comes from the
            // outer instance. Nodes are asked for as owned ones, because they move on into this
            // instance.
            if (IsNodeFieldType(declared.type)) {
                replaceNodes(isNodes(*scope.is, outerIndex, false, target));
            } else {
                values.values[slot].reset(Field::Create(declared.type, declared.name, declared.access));
                values.values[slot]->copyValueFrom(isValue(*scope.is, outerIndex));
            }
            continue;
        }
        if (event)
            fail(ParseReason::EventTakesNoValue, {name.text}, name);
        if (IsNodeFieldType(declared.type)) {
            replaceNodes(parseNodeValues(scope, declared.type, false));
        } else {
            // Parsed into a field of its own and stored afterwards, so the slot changes once the
            // value is complete.
            FieldPtr value(Field::Create(declared.type, declared.name, declared.access));
            parseValue(*value);
            values.values[slot] = std::move(value);
        }
    }
    return expand(proto, values, at, false);
}

NodePtr ParseRun::expand(const Proto& proto, InstanceValues& values, const Token& at, bool trial)
{
    // Each expansion costs its whole body again: a body of 1000 tokens with one trial parse and 50
    // instances adds 51000. The check comes before the replay, and expansions nested in the body
    // add their own tokens when they start.
    mReplayedTokens += proto.getBody().size();
    if (mReplayedTokens > mLimits.maxReplayTokens)
        fail(ParseReason::ProtoExpansionsTooLarge, {std::to_string(mLimits.maxReplayTokens)}, at);
    // A trial leaves the count as it is, so PROTOs declared inside the body are checked during the
    // trial. In real expansions the count is above zero and they are not checked again.
    Restore<int> expansions(mExpansions, trial ? mExpansions : mExpansions + 1);

    const auto scopeRef = mProtoScopes.find(&proto);
    // A fresh scope for declarations made inside the body. Its parent is the scope in which the
    // PROTO was declared, not the one where it is used, so later or local declarations at the
    // place of use do not change the meaning of the body.
    ProtoScope bodyProtos;
    if (scopeRef != mProtoScopes.end()) {
        bodyProtos.parent = scopeRef->second.scope;
        bodyProtos.parentVisible = scopeRef->second.visible;
    }
    // DEF names and routes start empty as well: the body cannot see names of the file, and two
    // instances do not clash over theirs.
    Scope body;
    body.protos = &bodyProtos;
    body.is = &values;

    TokenReplay replay(proto.getBody(), proto.mBodyEndLine, proto.mBodyEndOffset);
    std::vector<NodePtr> roots;
    {
        // Limited to the inner block, so the tokens after the instance are read from the former
        // source again. Routes are resolved while the names of the body still exist.
        Restore<TokenSource*> source(mSource, &replay);
        while (peek().kind != Token::Kind::End)
            parseStatement(body, roots);
        resolveRoutes(body);
    }
    if (roots.empty())
        fail(ParseReason::ProtoBodyWithoutNode, {proto.getName()}, at);
    // The first node stands for the instance; the others are kept, routes may name them.
    NodePtr first = std::move(roots.front());
    for (std::size_t i = 1; i < roots.size(); ++i)
        keepDetached(std::move(roots[i]));
    // Node values that no IS took stay alive too: DEF names outside may refer to them.
    for (std::vector<NodePtr>& nodes : values.ownedNodes)
        for (NodePtr& node : nodes)
            keepDetached(std::move(node));
    first->setProto(&proto);
    return first;
}

void ParseRun::checkProtoBody(const Proto& proto, const Token& at)
{
    // Parse the body once with the default values, so that its errors show where it is declared
    // even when nothing uses it; the result is thrown away.
    ParsedScene trial;
    // The trial's nodes are deleted again, so they must not count against the limit of the file.
    // The replayed tokens do stay counted. If the trial fails, the whole run ends and the count no
    // longer matters.
    const std::size_t nodeCount = mNodeCount;
    {
        // Declarations, routes, notes and detached nodes of the trial go to the temporary scene.
        // It is declared outside this block and so outlives the trial's nodes, which may point to
        // PROTOs it owns.
        Restore<ParsedScene*> sink(mSink, &trial);
        InstanceValues defaults(proto);
        NodePtr result = expand(proto, defaults, at, true);
    }
    mNodeCount = nodeCount;
}

void ParseRun::parseRoute(Scope& scope)
{
    const Token route = take();
    auto split = [&](const Token& t, std::string& node, std::string& event) {
        // Splits at the last dot, so "a.b.c" means event "c" of node "a.b". A missing dot, or one
        // at either end, is refused.
        const std::size_t dot = t.text.rfind('.');
        if (t.kind != Token::Kind::Word || dot == std::string::npos || dot == 0 || dot + 1 == t.text.size())
            fail(ParseReason::ExpectedRouteEvent, {}, t);
        node = t.text.substr(0, dot);
        event = t.text.substr(dot + 1);
    };
    PendingRoute pending;
    pending.at = route;
    split(take(), pending.fromNode, pending.fromField);
    const Token to = take();
    if (!to.isWord("TO"))
        fail(ParseReason::ExpectedRouteTo, {}, to);
    split(take(), pending.toNode, pending.toField);
    // Neither the nodes nor the events are looked at here; that happens in resolveRoutes once the
    // scope has been read.
    scope.routes.push_back(std::move(pending));
}

void ParseRun::resolveRoutes(Scope& scope)
{
    // Routes are resolved at the end of their scope, so that they may name nodes on either side.
    auto interfaceType = [](const Node& node, const std::string& name, bool out) {
        // For an instance, the declared interface is asked before the node itself, because the
        // node that stands for the instance may have other events than the PROTO offers.
        const Proto* proto = node.getProto();
        if (!proto)
            return FieldType::Unknown;
        const FieldAccess direction = out ? FieldAccess::EventOut : FieldAccess::EventIn;
        if (const ProtoField* f = proto->findField(name); f && (f->access == direction || f->access == FieldAccess::ExposedField))
            return f->type;
        // An exposedField also answers to its event forms: "size_changed" as a source and
        // "set_size" as a target both lead to "size". The suffix "_changed" has 8 characters and
        // the prefix "set_" has 4. Other names yield Unknown, and the caller then asks the node.
        std::string_view base = name;
        if (out && base.ends_with("_changed"))
            base.remove_suffix(8);
        else if (!out && base.starts_with("set_"))
            base.remove_prefix(4);
        else
            return FieldType::Unknown;
        if (const ProtoField* f = proto->findField(base); f && f->access == FieldAccess::ExposedField)
            return f->type;
        return FieldType::Unknown;
    };
    for (const PendingRoute& pending : scope.routes) {
        const auto from = scope.defs.find(pending.fromNode);
        if (from == scope.defs.end())
            fail(ParseReason::RouteFromUndefinedNode, {pending.fromNode}, pending.at);
        const auto to = scope.defs.find(pending.toNode);
        if (to == scope.defs.end())
            fail(ParseReason::RouteToUndefinedNode, {pending.toNode}, pending.at);
        // Tested after both names were found, so a misspelled name still fails while a route to a
        // passed-over node is just noted.
        if (!from->second || !to->second) {
            noteSkipped("ROUTE " + pending.fromNode + "." + pending.fromField + " TO " + pending.toNode + "." +
                            pending.toField + " of a node passed over",
                        pending.at);
            continue;
        }
        FieldType out = interfaceType(*from->second, pending.fromField, true);
        if (out == FieldType::Unknown)
            out = from->second->getEventOutType(pending.fromField);
        if (out == FieldType::Unknown)
            fail(ParseReason::RouteLacksEventOut, {pending.fromNode, pending.fromField}, pending.at);
        FieldType in = interfaceType(*to->second, pending.toField, false);
        if (in == FieldType::Unknown)
            in = to->second->getEventInType(pending.toField);
        if (in == FieldType::Unknown)
            fail(ParseReason::RouteLacksEventIn, {pending.toNode, pending.toField}, pending.at);
        // Compared exactly, without conversion: an SFFloat event cannot feed an MFFloat one.
        if (in != out)
            fail(ParseReason::RouteJoinsOtherTypes, {FieldTypeName(out), FieldTypeName(in)}, pending.at);
        mSink->routes.push_back(Route{from->second, pending.fromField, to->second, pending.toField, out});
    }
    scope.routes.clear();
}

// --- values ------------------------------------------------------------------------------------

template <typename MF, typename ParseOne>
void ParseRun::parseMultiple(Field& field, ParseOne parseOne)
{
    // Collected apart and set at the end, so the field keeps its former values if an entry fails.
    // With a parser for three numbers, "[1 2 3 4 5 6]" gives two values, while "[1 2 3 4]" fails
    // at the bracket where a number was expected.
    std::vector<typename MF::ValueType> values;
    if (peek().kind == Token::Kind::OpenBracket) {
        take();
        while (peek().kind != Token::Kind::CloseBracket) {
            if (endsUnclosedList(peek()))
                failUnclosedList(peek());
            values.push_back(parseOne());
        }
        take();
    } else {
        values.push_back(parseOne());
    }
    static_cast<MF&>(field).setValues(std::move(values));
}

// Reads a value according to the type of the field and stores it there. The small parsers below
// serve the single and the multiple form of a type alike. Node fields need a scope and an owner
// and are handled by parseNodeValues, so they end in the failure at the bottom.
void ParseRun::parseValue(Field& field)
{
    // Caught early, so that the message can name the field instead of merely saying that a number
    // was expected.
    if (IsSingleFieldType(field.getType()) && peek().kind == Token::Kind::OpenBracket)
        fail(ParseReason::SingleValueGivenList, {field.getTypeName(), field.getName()}, peek());
    auto vec2 = [this] {
        const float x = parseFloat();
        return Vec2f{x, parseFloat()};
    };
    auto vec3 = [this] {
        const float x = parseFloat();
        const float y = parseFloat();
        return Vec3f{x, y, parseFloat()};
    };
    auto color = [this] {
        const float r = parseFloat();
        const float g = parseFloat();
        return Color3f{r, g, parseFloat()};
    };
    auto rotation = [this] {
        const float x = parseFloat();
        const float y = parseFloat();
        const float z = parseFloat();
        return Rotation4f{x, y, z, parseFloat()};
    };
    switch (field.getType()) {
    case FieldType::SFBool:
        static_cast<SFBool&>(field).setValue(parseBool());
        return;
    case FieldType::SFInt32:
        static_cast<SFInt32&>(field).setValue(parseInt32());
        return;
    case FieldType::SFFloat:
        static_cast<SFFloat&>(field).setValue(parseFloat());
        return;
    case FieldType::SFTime:
        static_cast<SFTime&>(field).setValue(parseDouble());
        return;
    case FieldType::SFString:
        static_cast<SFString&>(field).setValue(parseString());
        return;
    case FieldType::SFVec2f:
        static_cast<SFVec2f&>(field).setValue(vec2());
        return;
    case FieldType::SFVec3f:
        static_cast<SFVec3f&>(field).setValue(vec3());
        return;
    case FieldType::SFColor:
        static_cast<SFColor&>(field).setValue(color());
        return;
    case FieldType::SFRotation:
        static_cast<SFRotation&>(field).setValue(rotation());
        return;
    case FieldType::SFImage:
        static_cast<SFImage&>(field).setValue(parseImage());
        return;
    case FieldType::MFInt32:
        return parseMultiple<MFInt32>(field, [this] { return parseInt32(); });
    case FieldType::MFFloat:
        return parseMultiple<MFFloat>(field, [this] { return parseFloat(); });
    case FieldType::MFTime:
        return parseMultiple<MFTime>(field, [this] { return parseDouble(); });
    case FieldType::MFString:
        return parseMultiple<MFString>(field, [this] { return parseString(); });
    case FieldType::MFVec2f:
        return parseMultiple<MFVec2f>(field, vec2);
    case FieldType::MFVec3f:
        return parseMultiple<MFVec3f>(field, vec3);
    case FieldType::MFColor:
        return parseMultiple<MFColor>(field, color);
    case FieldType::MFRotation:
        return parseMultiple<MFRotation>(field, rotation);
    case FieldType::SFNode:
    case FieldType::MFNode:
    case FieldType::Unknown:
        break;
    }
    fail(ParseReason::NoValueOfThisType, {}, peek());
}

bool ParseRun::parseBool()
{
    const Token t = take();
    if (t.isWord("TRUE"))
        return true;
    if (t.isWord("FALSE"))
        return false;
    fail(ParseReason::ExpectedBoolean, {}, t);
}

int32_t ParseRun::parseInt32()
{
    const Token t = take();
    int64_t value = 0;
    bool hex = false;
    // Strings are ruled out by their kind, so a quoted "12" is not accepted as an integer.
    const IntegerParse parsed = t.kind == Token::Kind::Word ? parseInteger(t.text, value, hex) : IntegerParse::NotInteger;
    if (parsed == IntegerParse::NotInteger)
        fail(ParseReason::ExpectedInteger, {}, t);
    // Hexadecimal values are bit patterns and may use all 32 bits.
    const int64_t high = hex ? int64_t(UINT32_MAX) : int64_t(INT32_MAX);
    if (parsed == IntegerParse::OutOfRange || value < INT32_MIN || value > high)
        fail(ParseReason::IntegerOutOfRange, {}, t);
    // The detour through uint32_t keeps the lower 32 bits: 0xFFFFFFFF is read as 4294967295 and
    // becomes -1. The same number written in decimal was refused above.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

uint32_t ParseRun::parsePixel(const Token& t)
{
    int64_t value = 0;
    bool hex = false;
    const IntegerParse parsed = t.kind == Token::Kind::Word ? parseInteger(t.text, value, hex) : IntegerParse::NotInteger;
    if (parsed == IntegerParse::NotInteger)
        fail(ParseReason::ExpectedPixel, {}, t);
    // Unlike parseInt32, decimal pixels may use the full unsigned range too. Negative ones down to
    // INT32_MIN are taken as bit patterns, so -1 becomes 0xFFFFFFFF.
    if (parsed == IntegerParse::OutOfRange || value < INT32_MIN || value > int64_t(UINT32_MAX))
        fail(ParseReason::PixelOutOfRange, {}, t);
    return static_cast<uint32_t>(value);
}

double ParseRun::toDouble(const Token& t)
{
    // The text is checked against the VRML grammar first, because the strtod family also accepts
    // forms such as "inf", "nan" and hexadecimal floats.
    if (t.kind != Token::Kind::Word || !isVrmlFloat(t.text))
        fail(ParseReason::ExpectedNumber, {}, t);
    // Numbers are read in the C locale whatever the process's locale.
    char* end = nullptr;
    const double value = korvelin::StrtodC(t.text.c_str(), &end);
    if (end != t.text.c_str() + t.text.size())
        fail(ParseReason::ExpectedNumber, {}, t);
    // The grammar allows exponents beyond the range of a double; "1e999" becomes infinite and is
    // reported as out of range.
    if (!std::isfinite(value))
        fail(ParseReason::NumberOutOfRange, {}, t);
    return value;
}

float ParseRun::parseFloat()
{
    const Token t = take();
    const double value = toDouble(t);
    // A number may fit a double but not a float: 1e39 is refused here, as converting it would be
    // undefined or infinite. Tiny numbers such as 1e-60 pass and become zero.
    if (std::fabs(value) > double(FLT_MAX))
        fail(ParseReason::NumberOutOfRange, {}, t);
    return static_cast<float>(value);
}

double ParseRun::parseDouble()
{
    return toDouble(take());
}

std::string ParseRun::parseString()
{
    Token t = take();
    if (t.kind != Token::Kind::String)
        fail(ParseReason::ExpectedString, {}, t);
    return std::move(t.text);
}

Image ParseRun::parseImage()
{
    Image image;
    // Copied, since the token is consumed by the next call; a wrong header is reported at its
    // first number.
    const Token first = peek();
    image.width = parseInt32();
    image.height = parseInt32();
    image.components = parseInt32();
    if (image.width < 0 || image.height < 0 || image.components < 0 || image.components > 4)
        fail(ParseReason::ImageHeader, {}, first);
    // The pixels are read one token at a time; nothing is reserved from the declared size.
    const uint64_t count = uint64_t(image.width) * uint64_t(image.height);
    while (image.pixels.size() < count) {
        const Token t = take();
        // Checked before parsePixel so that a list that is too short is reported with its size:
        // the next field name or the closing brace turns up where a number is due.
        if (t.kind != Token::Kind::Word || !(isDigit(t.text[0]) || t.text[0] == '-' || t.text[0] == '+'))
            fail(ParseReason::ImagePixelsMissing,
                 {std::to_string(image.width), std::to_string(image.height), std::to_string(count)}, t);
        image.pixels.push_back(parsePixel(t));
    }
    return image;
}

}  // namespace

Parser::Parser(ParserLimits limits) : mLimits(limits)
{
}

bool Parser::parse(std::string_view text, ParsedScene& scene, ParserResult& result, ParserCallback callback,
                   void* callbackData)
{
    result.clear();
    // Parsed into a local scene, so the caller's scene is not touched until the outcome is known
    // and a partial result is deleted when this goes out of scope.
    ParsedScene parsed;
    auto report = [&](ParseReason reason, std::vector<std::string> arguments, const std::string& token, int line,
                      std::size_t offset) {
        result.ok = false;
        result.lineNumber = line;
        result.setReason(reason, std::move(arguments));
        // Token and line are cut to 80 and 256 characters, as both come from the file and may be
        // very long. A line number of 0 means that no place in the text is known, and the source
        // line is then left out.
        result.errorToken = token.substr(0, 80);
        if (line > 0)
            result.errorLineString = std::string(Tokenizer::LineAt(text, offset).substr(0, 256));
    };
    try {
        ParseRun run(text, mLimits, callback, callbackData);
        run.run(parsed);
    } catch (const ParseError& error) {
        report(error.getReason(), error.getArguments(), error.getToken(), error.getLine(), error.getOffset());
        // A failure leaves the caller with an empty scene, not with the one from an earlier call.
        scene.clear();
        return false;
    } catch (const std::bad_alloc&) {
        // Running out of memory is an ordinary failure here, so one oversized file does not end
        // the program. It has no position in the text.
        report(ParseReason::OutOfMemory, {}, {}, 0, 0);
        scene.clear();
        return false;
    }
    // Taken before the scene is moved, because moving a ParsedScene does not carry these notes.
    result.skipped = std::move(parsed.skipped);
    // The move deletes whatever the caller's scene held before and leaves the local one empty, so
    // its destructor has nothing to delete.
    scene = std::move(parsed);
    result.ok = true;
    return true;
}

}  // namespace CyberX3D
