// The text form: values of every field type, defaults, DEF/USE, ROUTE, Script and malformed input.
#include "SceneGraphTestUtil.h"

#include "libs/scenegraph/AppearanceNodes.h"
#include "libs/scenegraph/CommonNodes.h"
#include "libs/scenegraph/GeometryNodes.h"
#include "libs/scenegraph/GroupingNodes.h"
#include "libs/scenegraph/Parser.h"
#include "libs/scenegraph/ScriptNode.h"

#include <gtest/gtest.h>

using namespace CyberX3D;
using sgtest::describe;
using sgtest::fieldText;

namespace {

// Holds what a parse returned and reported, without the nodes: the scene stays behind in
// parseText, so tests that look at nodes call sgtest::load instead.
struct ParseOutcome {
    bool ok;
    ParserResult result;
};

ParseOutcome parseText(const std::string& text, ParserLimits limits = {})
{
    // The scene lives only as long as this call; just the flag and the result are copied out.
    ParsedScene scene;
    ParseOutcome outcome;
    outcome.ok = Parser(limits).parse(text, scene, outcome.result);
    return outcome;
}

// A Script declaring one field of the type with the value.
std::string scriptFieldValue(const std::string& type, const std::string& value)
{
    // A Script can declare a field of any type, so this one wrapper carries every value type
    // through the same path, with no need for a standard node that has such a field.
    auto scene = sgtest::load("DEF S Script { field " + type + " f " + value + " }");
    const Node* script = scene->findNode("S");
    // When the parse fails there is no node S. The parser's message is then returned as the value,
    // so the caller's comparison fails and prints the reason.
    if (!script)
        return "error: " + scene->getParserResult().getMessage();
    return fieldText(script, "f");
}

}  // namespace

// Each row goes through scriptFieldValue: the value is parsed in a Script field and written back
// as text by fieldText. The expected column is therefore the normalised form (numbers in decimal,
// lists in brackets with commas), not the spelling of the input.
TEST(Parser, ReadsEveryFieldType)
{
    // Rows worth knowing: hexadecimal fills all 32 bits, so 0xFFFFFFFF is -1. A float too small to
    // represent, 1e-50, becomes 0 rather than an error. A backslash is dropped only before a quote
    // or another backslash, so C:\models keeps its own. Six bare numbers in an MFVec3f make two
    // vectors, a single value needs no brackets, and NULL inside an MFNode list is left out.
    struct Case {
        const char* type;
        const char* text;
        const char* expected;
    } cases[] = {
        {"SFBool", "TRUE", "TRUE"},
        {"SFBool", "FALSE", "FALSE"},
        {"SFInt32", "-42", "-42"},
        {"SFInt32", "0x7F", "127"},
        {"SFInt32", "0xFFFFFFFF", "-1"},
        {"SFFloat", "+1.5e2", "150"},
        {"SFFloat", ".25", "0.25"},
        {"SFFloat", "3.", "3"},
        {"SFFloat", "1e-50", "0"},
        {"SFTime", "-1", "-1"},
        {"SFString", R"("a \"quoted\" \\ word # not a comment")", R"("a "quoted" \ word # not a comment")"},
        {"SFString", R"("C:\models\wall.jpg")", R"("C:\models\wall.jpg")"},
        {"SFString", "\"two\nlines\"", "\"two\nlines\""},
        {"SFVec2f", "1 -2", "1 -2"},
        {"SFVec3f", "1,2,3", "1 2 3"},
        {"SFColor", "0 0.5 1", "0 0.5 1"},
        {"SFRotation", "0 1 0 3.5", "0 1 0 3.5"},
        {"SFImage", "2 1 3 0xFF0000 0x00FF00", "2 1 3 16711680 65280"},
        {"SFImage", "0 0 0", "0 0 0"},
        {"SFNode", "NULL", "NULL"},
        {"MFInt32", "[ 1, 2 -1 ]", "[1, 2, -1]"},
        {"MFInt32", "7", "[7]"},
        {"MFInt32", "[]", "[]"},
        {"MFFloat", "[ 1.5 2 ]", "[1.5, 2]"},
        {"MFTime", "0.5", "[0.5]"},
        {"MFString", R"([ "a" "b" ])", R"(["a", "b"])"},
        {"MFString", R"("only")", R"(["only"])"},
        {"MFVec2f", "[ 0 0, 1 1 ]", "[0 0, 1 1]"},
        {"MFVec3f", "[ 1 2 3 4 5 6 ]", "[1 2 3, 4 5 6]"},
        {"MFVec3f", "1 2 3", "[1 2 3]"},
        {"MFColor", "[ 1 0 0 ]", "[1 0 0]"},
        {"MFRotation", "[ 0 0 1 0, 1 0 0 1 ]", "[0 0 1 0, 1 0 0 1]"},
        {"MFNode", "[ Box {} NULL Sphere {} ]", "[Box, Sphere]"},
        {"MFNode", "Box {}", "[Box]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scriptFieldValue(c.type, c.text), c.expected) << c.type << " " << c.text;
}

// The nodes are written with empty bodies, so every value compared here was put there by the node
// itself and not by the parser.
TEST(Parser, NodesStartWithTheStandardDefaults)
{
    // Each type occurs once, which lets findNode pick the right node by type alone. The text also
    // shows that nodes such as Material and FontStyle are accepted at the top level, outside the
    // nodes that normally hold them.
    auto scene = sgtest::load("Material {} Transform {} NavigationInfo {} IndexedFaceSet {} Extrusion {} "
                              "SpotLight {} Viewpoint {} FontStyle {} Background {}");
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    // Values are compared as fieldText prints them, so the SpotLight angle of pi/4 appears rounded
    // to 0.785398. An unset SFNode prints as NULL.
    struct Case {
        NodeType type;
        const char* field;
        const char* expected;
    } cases[] = {
        {NodeType::Material, "ambientIntensity", "0.2"},
        {NodeType::Material, "diffuseColor", "0.8 0.8 0.8"},
        {NodeType::Material, "shininess", "0.2"},
        {NodeType::Transform, "scale", "1 1 1"},
        {NodeType::Transform, "rotation", "0 0 1 0"},
        {NodeType::Transform, "bboxSize", "-1 -1 -1"},
        {NodeType::NavigationInfo, "type", R"(["WALK", "ANY"])"},
        {NodeType::NavigationInfo, "avatarSize", "[0.25, 1.6, 0.75]"},
        {NodeType::IndexedFaceSet, "ccw", "TRUE"},
        {NodeType::IndexedFaceSet, "convex", "TRUE"},
        {NodeType::IndexedFaceSet, "solid", "TRUE"},
        {NodeType::IndexedFaceSet, "coord", "NULL"},
        {NodeType::Extrusion, "crossSection", "[1 1, 1 -1, -1 -1, -1 1, 1 1]"},
        {NodeType::Extrusion, "spine", "[0 0 0, 0 1 0]"},
        {NodeType::SpotLight, "cutOffAngle", "0.785398"},
        {NodeType::SpotLight, "radius", "100"},
        {NodeType::Viewpoint, "position", "0 0 10"},
        {NodeType::FontStyle, "justify", R"(["BEGIN"])"},
        {NodeType::Background, "skyColor", "[0 0 0]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldText(scene->findNode(c.type), c.field), c.expected) << NodeTypeName(c.type) << "." << c.field;
}

// Covers the header, values, names, routes and PROTO declarations. Each row checks both the line
// and a piece of the reason, because a parser that fails for the wrong reason would otherwise
// pass.
TEST(Parser, MalformedInputFailsWithTheLine)
{
    // Some rows sit just past a limit: 4294967296 is 2 to the 32nd, one more than 32 bits hold,
    // and 1e39 fits a double but not a float. The 100000 by 100000 image asks for 10^10 pixel
    // values and has one. In "size [ 2 }" Sphere has no such field, and the '}' does not end the
    // open list, so the end of the file is what gets reported.
    struct Case {
        const char* text;
        int line;
        const char* reason;  // part of the message
    } cases[] = {
        {"#VRML V1.0 ascii\nSeparator {}", 1, "VRML 1.0"},
        {"#VRMX V2.0 utf8\n", 1, "not a VRML 97 file"},
        {"#VRML V2.0 utf8\nGroup { children [ Box {} } ]", 2, "expected ']'"},
        {"#VRML V2.0 utf8\nTransform { translation 1 2 }", 2, "expected a number"},
        {"#VRML V2.0 utf8\n\nFooBar 1", 3, "unknown node type 'FooBar'"},
        {"#VRML V2.0 utf8\nSphere { size [ 2 }\n", 2, "the file ends early"},
        {"#VRML V2.0 utf8\nSphere { radius 1e999 }", 2, "number out of range"},
        {"#VRML V2.0 utf8\nSphere { radius 1e39 }", 2, "number out of range"},
        {"#VRML V2.0 utf8\nSwitch { whichChoice 4294967296 }", 2, "integer out of range"},
        {"#VRML V2.0 utf8\nSwitch { whichChoice 99999999999999999999999 }", 2, "integer out of range"},
        {"#VRML V2.0 utf8\nSwitch { whichChoice 1.5 }", 2, "expected an integer"},
        {"#VRML V2.0 utf8\nSphere { radius nan }", 2, "expected a number"},
        {"#VRML V2.0 utf8\nPixelTexture { image 2 2 1 0 0 0 }", 2, "needs 4 pixel values"},
        {"#VRML V2.0 utf8\nPixelTexture { image 100000 100000 4 1 }", 2, "pixel values"},
        {"#VRML V2.0 utf8\nPixelTexture { image 1 1 5 0 }", 2, "0 to 4 components"},
        {"#VRML V2.0 utf8\nWorldInfo { title \"open\n}\n", 2, "unterminated string"},
        {"#VRML V2.0 utf8\nShape { geometry USE Nothing }", 2, "USE of undefined node 'Nothing'"},
        {"#VRML V2.0 utf8\nSphere { radius [ 1 ] }", 2, "single value"},
        {"#VRML V2.0 utf8\nSphere { radius IS r }", 2, "IS outside a PROTO body"},
        {"#VRML V2.0 utf8\nDEF T TimeSensor {}\nROUTE T.fraction_changed TO X.set_fraction", 3, "undefined node 'X'"},
        {"#VRML V2.0 utf8\nDEF T TimeSensor {} DEF P PositionInterpolator {}\nROUTE T.nothing TO P.set_fraction", 3,
         "no eventOut 'nothing'"},
        {"#VRML V2.0 utf8\nDEF T TimeSensor {} DEF P PositionInterpolator {}\nROUTE T.isActive TO P.set_fraction", 3,
         "SFBool eventOut to an SFFloat eventIn"},
        {"#VRML V2.0 utf8\nROUTE A TO B", 2, "NodeName.eventName"},
        {"#VRML V2.0 utf8\nDEF USE Group {}", 2, "keyword"},
        {"#VRML V2.0 utf8\nGroup { addChildren [] }", 2, "is an event and takes no value"},
        {"#VRML V2.0 utf8\nPROTO P [ field SFFloat a 1 field SFFloat a 2 ] { Group {} }", 2, "declares 'a' twice"},
        {"#VRML V2.0 utf8\nPROTO P [ field SFFoo a 1 ] { Group {} }", 2, "unknown field type 'SFFoo'"},
        {"#VRML V2.0 utf8\nPROTO P [ ] {\n Group {", 2, "body is not closed"},
        {"#VRML V2.0 utf8\nPROTO P [ ] { }", 2, "no node in its body"},
        {"#VRML V2.0 utf8\n]", 2, "expected a node"},
    };
    for (const Case& c : cases) {
        const ParseOutcome outcome = parseText(c.text);
        EXPECT_FALSE(outcome.ok) << c.text;
        EXPECT_EQ(outcome.result.lineNumber, c.line) << c.text;
        // Only a part is searched for, so the rest of the wording can change without touching the
        // table.
        EXPECT_NE(outcome.result.errorReason.find(c.reason), std::string::npos)
            << c.text << "\n  gave: " << outcome.result.getMessage();
    }
}

// A list whose ']' is missing is noticed only at the '}' that follows it, after any blank lines,
// comments and further values; the message names the line of the list's last value.
TEST(Parser, AnUnclosedListIsReportedOnItsLastLine)
{
    // Four lines of header, comments and a blank one, so that a count that skips comments or blank
    // lines would give a wrong number in every case below.
    const std::string head = "#VRML V2.0 utf8\n# a house\n# drawn by hand\n\n";  // lines 1-4
    struct Case {
        const char* name;
        std::string body;  // from line 5; the ']' is missing on line 10
    } cases[] = {
        {"MFVec3f before a comment block",
         "Shape {\n geometry IndexedFaceSet {\n  coord Coordinate {\n   point [\n    0 0 0, 1 0 0,\n"
         "    1 1 0\n\n   # corners\n\n  }\n  coordIndex [ 0 1 2 -1 ]\n }\n}\n"},
        {"MFInt32 in CRLF lines",
         "Shape {\r\n geometry IndexedFaceSet {\r\n  coord Coordinate { point [ 0 0 0 1 0 0 1 1 0 ] }\r\n\r\n"
         "  coordIndex [\r\n   0 1 2 -1\r\n\r\n\r\n\r\n }\r\n}\r\n"},
        {"MFString over two lines",
         "WorldInfo {\n title \"t\"\n info [ \"a\",\n\n  \"b\n c\"\n   # left open\n\n}\n"},
        {"MFNode after a passed-over node",
         "Group {\n children [\n  FooExtension { a [ 1 2 ] b 3 }\n  Shape {\n   geometry Box {}\n  }\n"
         "\n # more to come\n\n}\n"},
        {"MFInt32 in a PROTO's body",
         "PROTO P [ field SFFloat r 1 ] {\n Shape {\n  geometry IndexedFaceSet {\n   coord Coordinate { point [ 0 0 0 ] }\n"
         "   coordIndex [\n    0 0 0 -1\n\n  }\n }\n}\nP {}\n"},
    };
    for (const Case& c : cases) {
        const ParseOutcome outcome = parseText(head + c.body);
        // A case that parses has no line to compare, so the test stops there.
        ASSERT_FALSE(outcome.ok) << c.name;
        EXPECT_EQ(outcome.result.lineNumber, 10) << c.name << "\n  gave: " << outcome.result.getMessage();
        EXPECT_NE(outcome.result.errorReason.find("expected ']'"), std::string::npos)
            << c.name << "\n  gave: " << outcome.result.getMessage();
    }
}

// A file that ends where its text asks for more (a closing brace or bracket, a node, a name, a value)
// ends early, which is said at its last line, whatever ends its lines and whatever comes after the
// last token; not at the line after its last line end, which the file does not have. The end of a
// PROTO's body is not the file's.
TEST(Parser, AFileThatEndsWhereMoreIsAskedForEndsEarlyAtItsLastLine)
{
    const std::string head = "#VRML V2.0 utf8\n";
    const struct Case {
        const char* name;
        std::string text;
        int line;
        // The text expected in errorLineString, without its line end: the CRLF and CR cases expect
        // the same "Group {" as the plain one.
        const char* lastLine;
    } cases[] = {
        {"an open node", head + "Group {", 2, "Group {"},
        {"an open node and a line end", head + "Group {\n", 2, "Group {"},
        {"an open node and CRLF", head + "Group {\r\n", 2, "Group {"},
        {"an open node and a CR", head + "Group {\r", 2, "Group {"},
        {"an open list", head + "Group {\n children [ Box {} ", 3, " children [ Box {} "},
        {"a list of values cut in a value", head + "Shape { geometry IndexedFaceSet { coord Coordinate {\n"
                                                   "  point [ 0 0 0,\n  1 0", 4, "  1 0"},
        {"a list after blank lines and a comment",
         head + "Transform {\n children Shape {\n  geometry IndexedFaceSet {\n   coord Coordinate {\n    point [\n"
                "     0 0 0\n\n\n# end\n\n", 11, ""},
        {"a name after DEF", head + "Group { children [\nDEF", 3, "DEF"},
        {"a field's value", head + "Transform {\n translation\n", 3, " translation"},
        {"a node after USE", head + "DEF A Group { }\nGroup { children USE\n", 3, "Group { children USE"},
        {"a passed-over node", head + "FooExtension { a [ 1 2\n", 2, "FooExtension { a [ 1 2"},
        {"ROUTE", head + "DEF T TimeSensor { }\nROUTE T.time TO", 3, "ROUTE T.time TO"},
    };
    for (const Case& c : cases) {
        const ParseOutcome outcome = parseText(c.text);
        ASSERT_FALSE(outcome.ok) << c.name;
        EXPECT_EQ(c.line, outcome.result.lineNumber) << c.name;
        EXPECT_EQ(c.lastLine, outcome.result.errorLineString) << c.name;
        // The whole message is compared, which also shows that no token is quoted: at the end of
        // the file there is none to name.
        EXPECT_EQ("line " + std::to_string(c.line) + ": the file ends early", outcome.result.getMessage()) << c.name;
    }
    // A PROTO's body that ends where a node asks for more is no end of the file.
    const ParseOutcome body = parseText(head + "PROTO P [ ] { Group { } Group\n}\nP { }\n");
    ASSERT_FALSE(body.ok);
    // The '}' on the next line closes the PROTO's body right after the second Group, where a '{'
    // was due. More text follows, so the missing brace is reported and not an early end of the
    // file.
    EXPECT_EQ(ParseReason::ExpectedBraceAfterNodeType, body.result.reason) << body.result.getMessage();
}

// The result keeps the line number, the token and the full source line apart. getMessage joins the
// number, the reason and the token but leaves out the source line, which a caller has to show
// itself.
TEST(Parser, ErrorNamesTheTokenAndItsLine)
{
    const ParseOutcome outcome = parseText("#VRML V2.0 utf8\nShape {\n  geometry Sphere { radius abc }\n}");
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.result.lineNumber, 3);
    EXPECT_EQ(outcome.result.errorToken, "abc");
    EXPECT_EQ(outcome.result.errorLineString, "  geometry Sphere { radius abc }");
    EXPECT_EQ(outcome.result.getMessage(), "line 3: expected a number (at 'abc')");
}

TEST(Parser, NestingIsLimitedWithoutExhaustingTheStack)
{
    // Puts one Group on each line after the header, so the Group at level n stands on line n + 1.
    auto nested = [](int levels) {
        std::string text = "#VRML V2.0 utf8\n";
        for (int i = 0; i < levels; ++i)
            text += "Group { children [\n";
        for (int i = 0; i < levels; ++i)
            text += "] }\n";
        return text;
    };
    // The limit is inclusive: 256 levels pass and 257 fail. A Group together with its children
    // list counts as one level.
    EXPECT_TRUE(parseText(nested(256)).ok);
    const ParseOutcome deep = parseText(nested(257));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.result.lineNumber, 258);
    EXPECT_NE(deep.result.errorReason.find("nested deeper than 256"), std::string::npos);
    // Far deeper than any stack would take, and truncated.
    std::string hostile = "#VRML V2.0 utf8\n";
    // None of these Groups is closed, so a parser that recursed to the end of the text before
    // checking the depth would run out of stack here.
    for (int i = 0; i < 200000; ++i)
        hostile += "Group{children[";
    EXPECT_FALSE(parseText(hostile).ok);

    // USE cannot stack a deep subtree below another one either.
    std::string viaUse = nested(200);
    // The first "Group" found is the outermost one, so Deep names the whole subtree of 200 levels.
    viaUse.insert(viaUse.find("Group"), "DEF Deep ");
    viaUse += "Group { children [";
    // With the Group opened just before, this makes 61 open levels around the USE. They are closed
    // by the 61 pairs of brackets below.
    for (int i = 0; i < 60; ++i)
        viaUse += "Group { children [";
    viaUse += "USE Deep";
    for (int i = 0; i < 61; ++i)
        viaUse += "] }";
    const ParseOutcome placed = parseText(viaUse);
    EXPECT_FALSE(placed.ok);
    // Neither part is too deep on its own, but 61 levels with the 200 of Deep under them make 261,
    // over 256. The height of the used subtree must therefore be added to the depth of the place
    // where it is used.
    EXPECT_NE(placed.result.errorReason.find("nested deeper"), std::string::npos);
}

// A USE copies the whole subtree, so a short text can ask for an enormous graph. The node count
// has to be checked as instances are made, not after the scene is complete.
TEST(Parser, InstancesBeyondTheNodeLimitFailEarly)
{
    // Each level uses the one before ten times: 10^12 nodes if it were built.
    std::string text = "#VRML V2.0 utf8\nDEF L0 Group { children [ Box {} ] }\n";
    // L0 has 2 nodes and each level has one more than ten times the level before: 21, 211, 2111,
    // 21111, 211111. Level 5 alone is past the limit of 100000 set below, so levels 6 to 12 need
    // never be built.
    for (int level = 1; level <= 12; ++level) {
        text += "DEF L" + std::to_string(level) + " Group { children [";
        for (int i = 0; i < 10; ++i)
            text += " USE L" + std::to_string(level - 1);
        text += " ] }\n";
    }
    ParserLimits limits;
    limits.maxNodes = 100000;
    const ParseOutcome outcome = parseText(text, limits);
    EXPECT_FALSE(outcome.ok);
    // The message quotes the limit that was set, so this text has to change along with
    // limits.maxNodes.
    EXPECT_NE(outcome.result.errorReason.find("more than 100000 nodes"), std::string::npos);

    // Three nodes per use of A.
    ParserLimits small;
    small.maxNodes = 50;
    // A is a Group with two Boxes. With 15 uses the scene has 3 + 15 * 3 = 48 nodes, within 50;
    // with 16 it has 51.
    auto uses = [](int count) {
        std::string text = "#VRML V2.0 utf8\nDEF A Group { children [ Box {} Box {} ] }";
        for (int i = 0; i < count; ++i)
            text += " USE A";
        return text;
    };
    EXPECT_TRUE(parseText(uses(15), small).ok);
    EXPECT_FALSE(parseText(uses(16), small).ok);
}

// Instantiating a PROTO reads the tokens of its body again, so a large body used many times costs
// far more than the size of the file suggests. maxReplayTokens bounds the sum over all expansions,
// not each one alone.
TEST(Parser, ProtoExpansionWorkIsLimited)
{
    std::string text = "#VRML V2.0 utf8\nPROTO Big [] { Coordinate { point [";
    // A thousand points are 3000 number tokens, so each pass over the body costs a little more
    // than 3000.
    for (int i = 0; i < 1000; ++i)
        text += " 1 2 3";
    text += " ] } }\nShape { geometry IndexedFaceSet { coord Big {} } }\n";
    ParserLimits limits;
    // Room for three passes, about 9000 tokens, but not for a fourth. The declaration check and
    // one instance take two; the five instances added later bring the total to seven, about 21000.
    limits.maxReplayTokens = 10000;
    EXPECT_TRUE(parseText(text, limits).ok);  // the declaration check and one instance
    for (int i = 0; i < 5; ++i)
        text += "Shape { geometry IndexedFaceSet { coord Big {} } }\n";
    const ParseOutcome outcome = parseText(text, limits);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.result.errorReason.find("PROTO expansions exceed"), std::string::npos);
}

TEST(Parser, UseMakesAnInstanceThatSharesTheDefinition)
{
    auto scene = sgtest::load(R"(
        Transform { translation 5 0 0 children DEF S Shape {
            appearance DEF A Appearance { material Material { diffuseColor 1 0 0 } }
            geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 ] }
        } }
        Transform { translation 0 7 0 children USE S }
        Shape { appearance USE A }
    )");
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    // The order follows the text: the DEF Shape, its USE, then the Shape that only uses the
    // appearance. The indices below depend on it.
    const auto shapes = sgtest::nodesOfType(*scene, NodeType::Shape);
    ASSERT_EQ(shapes.size(), 3u);
    Node* original = shapes[0];
    Node* instance = shapes[1];
    EXPECT_FALSE(original->isInstanceNode());
    EXPECT_EQ(instance->getReferenceNode(), original);
    EXPECT_EQ(instance->getName(), "S");

    // Each place has its own parent chain and world transform.
    EXPECT_NE(instance->getParentNode(), original->getParentNode());
    // Row 3 of the matrix holds the translation, x in m[3][0] and y in m[3][1]. The two Transforms
    // move along different axes, so a matrix taken from the wrong parent would show 0 in the
    // element checked.
    float m[4][4];
    instance->getLocalToWorldMatrix(m);
    EXPECT_FLOAT_EQ(m[3][1], 7.0f);
    original->getLocalToWorldMatrix(m);
    EXPECT_FLOAT_EQ(m[3][0], 5.0f);

    // The children are instances too; arrays are shared until one side writes.
    auto* ifsOriginal = static_cast<ShapeNode*>(original)->getGeometry3DNode();
    auto* ifsInstance = static_cast<ShapeNode*>(instance)->getGeometry3DNode();
    ASSERT_NE(ifsInstance, nullptr);
    EXPECT_EQ(ifsInstance->getReferenceNode(), ifsOriginal);
    auto* pointsOriginal = static_cast<IndexedFaceSetNode*>(ifsOriginal)->getCoordinateNode()->getPointField();
    auto* pointsInstance = static_cast<IndexedFaceSetNode*>(ifsInstance)->getCoordinateNode()->getPointField();
    // Equal addresses show that the instance has no copy of its own yet. This has to be compared
    // before addValue, which separates the two.
    EXPECT_EQ(&pointsOriginal->getValues()[0], &pointsInstance->getValues()[0]);
    // Writing through the instance gives it an array of its own: it then has 4 points while the
    // original keeps its 3.
    pointsInstance->addValue(Vec3f{9, 9, 9});
    EXPECT_EQ(pointsOriginal->getSize(), 3u);
    EXPECT_EQ(pointsInstance->getSize(), 4u);

    // An appearance used on its own resolves to the same DEF node.
    Node* appearance = static_cast<ShapeNode*>(shapes[2])->getAppearanceNode();
    ASSERT_NE(appearance, nullptr);
    // The instance refers to the Appearance inside the first Shape, although only the appearance
    // was used here and not the Shape around it.
    EXPECT_EQ(appearance->getReferenceNode(), static_cast<ShapeNode*>(original)->getAppearanceNode());
}

// A USE takes the latest DEF of its name that comes before it in the text, so the green Material
// is expected. A field given twice keeps its second value and does not append to the first, even
// for a list such as children.
TEST(Parser, LaterDefinitionsOfANameWinAndRepeatedFieldsReplace)
{
    auto scene = sgtest::load(R"(
        DEF M Material { diffuseColor 1 0 0 }
        DEF M Material { diffuseColor 0 1 0 }
        Shape { appearance Appearance { material USE M } }
        Group { children DEF Kept Box {} children Sphere {} }
        Shape { geometry USE Kept }
    )");
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    const auto appearance = sgtest::nodesOfType(*scene, NodeType::Appearance);
    ASSERT_EQ(appearance.size(), 1u);
    EXPECT_EQ(fieldText(static_cast<AppearanceNode*>(appearance[0])->getMaterialNode(), "diffuseColor"), "0 1 0");
    // The group holds only the later value; the earlier node still serves USE.
    const auto* group = static_cast<GroupingNode*>(scene->findNode(NodeType::Group));
    ASSERT_EQ(group->getNChildren(), 1);
    EXPECT_EQ(group->getChildNodes()->getType(), NodeType::Sphere);
    // The one Box in the graph is the instance under the last Shape. The node that was replaced in
    // the Group is not counted, so two would mean that it was still attached.
    EXPECT_EQ(sgtest::countType(*scene, NodeType::Box), 1u);
}

// One route stands inside the body of Mover and names Mover itself, so a DEF name must be known
// before its node is closed. The last route names the exposed field "translation" without the set_
// prefix, and that is accepted as a target too.
TEST(Parser, RoutesAreKeptWithTheirNodes)
{
    auto scene = sgtest::load(R"(
        DEF Clock TimeSensor { cycleInterval 4 loop TRUE }
        DEF Path PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 1 0 0 ] }
        DEF Mover Transform {
            ROUTE Path.value_changed TO Mover.set_translation
        }
        ROUTE Clock.fraction_changed TO Path.set_fraction
        ROUTE Mover.translation_changed TO Mover.translation
    )");
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    const std::vector<Route>& routes = scene->getRoutes();
    // Routes are kept in text order wherever they were written, so the one inside the Transform
    // comes first.
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0].fromNode, scene->findNode("Path"));
    EXPECT_EQ(routes[0].toNode, scene->findNode("Mover"));
    // The name is kept as it was written, with its set_ prefix.
    EXPECT_EQ(routes[0].toField, "set_translation");
    EXPECT_EQ(routes[0].type, FieldType::SFVec3f);
    EXPECT_EQ(routes[1].fromField, "fraction_changed");
    EXPECT_EQ(routes[1].type, FieldType::SFFloat);
}

// The script's SFNode and MFNode fields point at nodes without making them its children, so a walk
// of the scene meets Target once and never meets the nodes in "extra".
TEST(Parser, ScriptFieldsNameNodesWithoutOwningThemAsChildren)
{
    auto scene = sgtest::load(R"(
        DEF Target Transform { children Shape { geometry Box {} } }
        DEF S Script {
            url "javascript: function go(v) { target.translation = v; }"
            directOutput TRUE
            eventIn SFVec3f go
            eventOut SFBool done
            field SFNode target USE Target
            field MFNode extra [ Shape { geometry Sphere {} } ]
        }
        DEF T TimeSensor {}
        ROUTE T.isActive TO S.go
    )");
    // The route joins an SFBool to an SFVec3f: rejected.
    EXPECT_FALSE(scene->isOK());
    // The type of the eventIn comes from the script's own declaration, so routes to scripts are
    // checked just like routes to standard nodes.
    EXPECT_NE(scene->getParserResult().errorReason.find("SFBool eventOut to an SFVec3f eventIn"), std::string::npos);

    // The same script with a source of the right type: value_changed of a PositionInterpolator is
    // an SFVec3f, as "go" expects.
    scene = sgtest::load(R"(
        DEF Target Transform { children Shape { geometry Box {} } }
        DEF S Script {
            url "javascript: function go(v) { target.translation = v; }"
            directOutput TRUE
            eventIn SFVec3f go
            field SFNode target USE Target
            field MFNode extra [ Shape { geometry Sphere {} } ]
        }
        DEF P PositionInterpolator {}
        ROUTE P.value_changed TO S.go
    )");
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    auto* script = static_cast<ScriptNode*>(scene->findNode("S"));
    ASSERT_NE(script, nullptr);
    // Counts the declared go, target and extra. The standard fields url and directOutput are not
    // part of the interface.
    EXPECT_EQ(script->getNInterfaceFields(), 3);
    EXPECT_TRUE(script->getDirectOutput());
    EXPECT_EQ(fieldText(script, "url"), R"(["javascript: function go(v) { target.translation = v; }"])");
    // The SFNode is the DEF node itself, and nothing of the script is part of the walk.
    EXPECT_EQ(static_cast<SFNode*>(script->getField("target"))->getValue(), scene->findNode("Target"));
    EXPECT_EQ(script->getChildNodes(), nullptr);
    // The only Shape met is the one under Target. The Shape in "extra" is held by the field, as
    // the next check shows, but not counted.
    EXPECT_EQ(sgtest::countType(*scene, NodeType::Shape), 1u);
    EXPECT_EQ(fieldText(script, "extra"), "[Shape]");
    EXPECT_EQ(scene->getRoutes().size(), 1u);
}

TEST(Parser, CommentsCommasAndLineEndsAreWhitespace)
{
    // A lone CR ends the second comment. If only LF did, the comment would run on and swallow the
    // first Shape, leaving two instead of three.
    const std::string text = "#VRML V2.0 utf8 produced by hand\r\n# a comment\r"
                             "Shape{geometry Box{size 1,2,3}}# trailing\n"
                             "Transform{children[Shape{}Shape{}]}";
    auto scene = sgtest::load(text);
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    EXPECT_EQ(fieldText(scene->findNode(NodeType::Box), "size"), "1 2 3");
    EXPECT_EQ(sgtest::countType(*scene, NodeType::Shape), 3u);

    const ParseOutcome outcome = parseText("#VRML V2.0 utf8\r\n\r\n\rGroup { children 1 }");
    EXPECT_EQ(outcome.result.lineNumber, 4);
}

// Parses every proper prefix of a text that uses a PROTO, IS, DEF, a Script, an image and a ROUTE,
// so that the input runs out in as many parser states as possible. The prefix of length 0 is the
// empty input.
TEST(Parser, InputCutAnywhereFailsCleanly)
{
    const std::string text = R"(#VRML V2.0 utf8
PROTO Post [ field SFVec3f size 1 2 1 field MFNode parts [ ] ] {
  Transform { scale IS size children IS parts }
}
DEF Floor Transform { translation 0 -1 0 children [
  Shape { appearance Appearance { texture PixelTexture { image 2 1 1 0xFF 0x80 } }
          geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } coordIndex [ 0 1 2 -1 ] } }
  Post { size 1 3 1 parts [ Shape { geometry Box { } } ] }
  DEF S Script { eventIn SFTime tick url "javascript: function tick(t) { }" }
] }
DEF Clock TimeSensor { }
ROUTE Clock.time TO S.tick
)";
    // The whole text has to be valid, or the failures below could come from the text and not from
    // the cut.
    ASSERT_TRUE(parseText(text).ok);
    // Cuts inside words and numbers may still leave a valid file; every other cut is an error on
    // a line of the file.
    for (std::size_t length = 0; length < text.size(); ++length) {
        const ParseOutcome outcome = parseText(text.substr(0, length));
        if (!outcome.ok) {
            EXPECT_GE(outcome.result.lineNumber, 1) << length;
            EXPECT_LE(outcome.result.lineNumber, 13) << length;
            EXPECT_FALSE(outcome.result.errorReason.empty()) << length;
        }
    }
}

TEST(Parser, ExtensionsOfOtherBrowsersArePassedOver)
{
    // Fields that standard nodes lack and node types nobody declared, with every shape of value;
    // what follows them still parses.
    auto scene = sgtest::load(R"(#VRML V2.0 utf8
        Viewpoint { centerOfRotation 1 2 3 description "front" }
        Shape {
          appearance Appearance {
            texture ImageTexture { alphaChannel "AUTO" url "a.png" }
            material Material { glow TRUE extra [ 1 2, 3 ] diffuseColor 1 0 0 }
          }
          geometry Box { hint DEF H Hint { deep [ Group { } ] } size 1 2 3 }
        }
        InlineLoadControl { url "x.wrl" children [ Shape { } ] }
        Group { children [ Fancy { a 1 } Shape { } ] }
    )");
    ASSERT_TRUE(scene->isOK()) << scene->getParserResult().getMessage();
    EXPECT_EQ(fieldText(scene->findNode(NodeType::Viewpoint), "description"), "\"front\"");
    EXPECT_EQ(fieldText(scene->findNode(NodeType::Material), "diffuseColor"), "1 0 0");
    EXPECT_EQ(fieldText(scene->findNode(NodeType::Box), "size"), "1 2 3");
    EXPECT_EQ(sgtest::countType(*scene, NodeType::Shape), 2u);  // the one inside the unknown node is gone
    // One entry for each outermost thing passed over: centerOfRotation, alphaChannel, glow, extra,
    // hint, InlineLoadControl and Fancy. The Hint node in the value of "hint" and the contents of
    // InlineLoadControl add none of their own.
    EXPECT_EQ(scene->getParserResult().skipped.size(), 7u);
}

TEST(Parser, NamesOfNodesPassedOverStayKnown)
{
    // A name given to a node that was passed over (its type unknown, or inside an unknown node
    // or field) is not an undefined name: a USE of it yields no node and a ROUTE naming it is
    // dropped, and the rest of the file loads.
    struct Case {
        const char* text;
        // Counts over the finished scene, where an instance made by USE counts like any other
        // node.
        std::size_t shapes, boxes, routes;
    } cases[] = {
        // An extension's texture coordinates: the face set keeps its faces, without texCoord.
        {R"(DEF TC TextureCoordinateGenerator { mode "SPHERE" }
            Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] }
                                              coordIndex [0 1 2] texCoord USE TC } }
            Shape { geometry Box { } })",
         2, 1, 0},
        // Names inside an unknown node's body and inside an unknown field's value.
        {R"(Extension { children [ DEF Inner Transform { children Shape { } } ] }
            Box { hint DEF Hint HintNode { } }
            Group { children [ USE Inner USE Hint Shape { } ] })",
         1, 1, 0},
        // Routes from and to such a node are dropped; the others stay.
        {R"(DEF Clock TimeSensor { }
            DEF Mover Transform { }
            DEF Fx ParticleSystem { }
            ROUTE Clock.fraction_changed TO Fx.set_fraction
            ROUTE Fx.value_changed TO Mover.set_translation
            ROUTE Mover.translation_changed TO Mover.set_translation)",
         0, 0, 1},
        // The last definition of a name counts, either way round.
        {"DEF A Extension { } DEF A Box { } Shape { geometry USE A }", 1, 2, 0},
        {"DEF A Box { } DEF A Extension { } Shape { geometry USE A }", 1, 1, 0},
    };
    // The last two rows differ only in the order of the definitions. When the Box comes last, USE
    // A adds an instance and there are two Boxes; when the Extension comes last, USE A yields
    // nothing and only the first Box remains.
    for (const Case& c : cases) {
        auto scene = sgtest::load(c.text);
        ASSERT_TRUE(scene->isOK()) << c.text << "\n  gave: " << scene->getParserResult().getMessage();
        EXPECT_EQ(sgtest::countType(*scene, NodeType::Shape), c.shapes) << c.text;
        EXPECT_EQ(sgtest::countType(*scene, NodeType::Box), c.boxes) << c.text;
        EXPECT_EQ(scene->getRoutes().size(), c.routes) << c.text;
    }
    auto scene = sgtest::load(cases[0].text);
    const auto* faces = static_cast<IndexedFaceSetNode*>(scene->findNode(NodeType::IndexedFaceSet));
    ASSERT_NE(faces, nullptr);
    // The field is left empty, as if texCoord had not been given, while the coordIndex beside it
    // keeps its three entries.
    EXPECT_EQ(faces->getTexCoord(), nullptr);
    EXPECT_EQ(faces->getNCoordIndex(), 3);
    // What was passed over is listed, the USE with its line.
    EXPECT_EQ(scene->getParserResult().skipped,
              (std::vector<std::string>{"line 2: node type TextureCoordinateGenerator",
                                        "line 4: USE TC of a node passed over"}));

    // A name nobody gave is still an error.
    EXPECT_FALSE(sgtest::load("Extension { } Shape { geometry USE Missing }")->isOK());
}
