/*
 * Turns the code of a parse failure and its arguments into message text. A constant table pairs
 * each code with a pattern in which %1 to %9 mark the places of arguments; the code selects the
 * pattern by index, and the formatter copies it while replacing the markers. A compile-time check
 * of the table's order is what allows indexing instead of a search. Counting a pattern's arguments
 * and filling them in recognise markers by the same test, so a change to the marker syntax has to
 * reach both.
 */
#include "libs/scenegraph/ParseReason.h"

#include <cstddef>

namespace CyberX3D {

namespace {

struct Entry {
    // Read only by the compile-time order check; the lookup at run time goes by position.
    ParseReason reason;
    // Markers count from one, so %1 stands for arguments[0]. A percent sign without a digit from 1
    // to 9 after it is ordinary text.
    const char* pattern;
};

// In the order of the codes; checked below.
constexpr Entry kPatterns[] = {
    {ParseReason::None, ""},
    {ParseReason::DoesNotParse, "the file does not parse"},
    {ParseReason::OutOfMemory, "out of memory"},
    {ParseReason::NoFileName, "no file name"},
    {ParseReason::CannotOpenFile, "cannot open file '%1'"},
    {ParseReason::FileTooLarge, "file '%1' of %2 bytes is larger than 1 GiB"},
    {ParseReason::CannotReadFile, "cannot read file '%1'"},
    {ParseReason::CannotCreateTemporaryFile, "cannot create a temporary file"},
    {ParseReason::CannotWriteTemporaryFile, "cannot write a temporary file"},
    {ParseReason::NotVrml, "not a VRML file"},
    {ParseReason::NotVrmlFile, "not a VRML file: %1"},
    {ParseReason::Vrml1NotSupported, "VRML 1.0 files are not supported"},
    {ParseReason::NotVrml97, "not a VRML 97 file: the first line must be \"#VRML V2.0 utf8\""},
    {ParseReason::UnterminatedString, "unterminated string"},
    {ParseReason::ExpectedBraceAfterNodeType, "expected '{' after the node type"},
    {ParseReason::ExpectedProtoInterface, "expected '[' to open the PROTO interface"},
    {ParseReason::ExpectedProtoBody, "expected '{' to open the PROTO body"},
    {ParseReason::ExpectedExternProtoInterface, "expected '[' to open the EXTERNPROTO interface"},
    {ParseReason::ExpectedNameAfterDef, "expected a node name after DEF"},
    {ParseReason::ExpectedNameAfterUse, "expected a node name after USE"},
    {ParseReason::ExpectedNodeType, "expected a node type"},
    {ParseReason::ExpectedIsTarget, "expected a PROTO field name after IS"},
    {ParseReason::ExpectedFieldType, "expected a field type"},
    {ParseReason::ExpectedFieldName, "expected a field name"},
    {ParseReason::ExpectedProtoName, "expected a PROTO name"},
    {ParseReason::ExpectedExternProtoName, "expected an EXTERNPROTO name"},
    {ParseReason::ExpectedFieldAccess, "expected field, exposedField, eventIn or eventOut"},
    {ParseReason::KeywordAsName, "'%1' is a keyword and cannot be used as a name"},
    {ParseReason::NestedTooDeep, "nodes nested deeper than %1 levels"},
    {ParseReason::TooManyNodes, "the scene holds more than %1 nodes"},
    {ParseReason::ExpectedNode, "expected a node"},
    {ParseReason::UseOfUndefinedNode, "USE of undefined node '%1'"},
    {ParseReason::KeywordAsNodeType, "expected a node, found '%1'"},
    {ParseReason::UnknownNodeType, "unknown node type '%1'"},
    {ParseReason::UnclosedNode, "expected '}' to close %1"},
    {ParseReason::ExpectedFieldNameOf, "expected a field name of %1"},
    {ParseReason::ExternProtoLacksField, "EXTERNPROTO %1 declares no field '%2'"},
    {ParseReason::EventTakesNoValue, "'%1' is an event and takes no value"},
    {ParseReason::NodeLacksField, "%1 has no field '%2'"},
    {ParseReason::ExpectedCloseBrace, "expected '}'"},
    {ParseReason::ExpectedCloseBracket, "expected ']'"},
    {ParseReason::ExpectedValueFor, "expected a value for '%1'"},
    {ParseReason::UnknownFieldType, "unknown field type '%1'"},
    {ParseReason::ScriptDeclaresTwice, "Script declares '%1' twice"},
    {ParseReason::IsOutsideProto, "IS outside a PROTO body"},
    {ParseReason::ProtoLacksField, "PROTO %1 has no field '%2'"},
    {ParseReason::NodeLacksFieldOrEvent, "%1 has no field or event '%2'"},
    {ParseReason::IsJoinsOtherTypes, "IS joins %1 (%2) to %3 (%4)"},
    {ParseReason::ProtoBodyNotClosed, "PROTO %1 body is not closed"},
    {ParseReason::ProtoDeclaresTwice, "%1 declares '%2' twice"},
    {ParseReason::ProtoExpansionsTooLarge, "PROTO expansions exceed %1 tokens"},
    {ParseReason::ProtoBodyWithoutNode, "PROTO %1 has no node in its body"},
    {ParseReason::ExpectedRouteEvent, "expected NodeName.eventName in ROUTE"},
    {ParseReason::ExpectedRouteTo, "expected TO in ROUTE"},
    {ParseReason::RouteFromUndefinedNode, "ROUTE from undefined node '%1'"},
    {ParseReason::RouteToUndefinedNode, "ROUTE to undefined node '%1'"},
    {ParseReason::RouteLacksEventOut, "ROUTE: %1 has no eventOut '%2'"},
    {ParseReason::RouteLacksEventIn, "ROUTE: %1 has no eventIn '%2'"},
    {ParseReason::RouteJoinsOtherTypes, "ROUTE joins an %1 eventOut to an %2 eventIn"},
    {ParseReason::SingleValueGivenList, "%1 %2 takes a single value, not a list"},
    {ParseReason::NoValueOfThisType, "no value of this type can be written here"},
    {ParseReason::ExpectedBoolean, "expected TRUE or FALSE"},
    {ParseReason::ExpectedInteger, "expected an integer"},
    {ParseReason::IntegerOutOfRange, "integer out of range"},
    {ParseReason::ExpectedPixel, "expected a pixel value"},
    {ParseReason::PixelOutOfRange, "pixel value out of range"},
    {ParseReason::ExpectedNumber, "expected a number"},
    {ParseReason::NumberOutOfRange, "number out of range"},
    {ParseReason::ExpectedString, "expected a string"},
    {ParseReason::ImageHeader, "SFImage needs a width, a height and 0 to 4 components"},
    {ParseReason::ImagePixelsMissing, "SFImage of %1x%2 needs %3 pixel values"},
    {ParseReason::NothingToDraw, "the file holds no faces to draw (only IndexedFaceSet geometry is drawn)"},
    {ParseReason::FileEndsEarly, "the file ends early"},
};

// Compares each entry's code with a running counter, so a swapped, repeated or skipped entry fails
// at its position. Were the entry of code 2 left out, the third entry would hold code 3 while the
// counter is still 2.
constexpr bool InCodeOrder()
{
    int code = 0;
    for (const Entry& entry : kPatterns)
        if (static_cast<int>(entry.reason) != code++)
            return false;
    // The counter now equals the number of entries. Comparing it with Count catches entries
    // missing at the end of the table, which the loop cannot notice.
    return code == static_cast<int>(ParseReason::Count);
}
// Without this check a misplaced entry would still compile, and a failure would be reported with
// the text of another reason.
static_assert(InCodeOrder(), "one pattern per reason, in the order of the codes");

// Zero is left out because markers start at %1. This also keeps the subtraction of '1' in the
// formatter from going below zero.
bool IsDigit(char c)
{
    return c >= '1' && c <= '9';
}

}  // namespace

const char* ParseReasonPattern(ParseReason reason)
{
    const int code = static_cast<int>(reason);
    // A code outside the table gives an empty pattern and not null, so the loops over patterns
    // here need no null check.
    if (code < 0 || code >= static_cast<int>(ParseReason::Count))
        return "";
    return kPatterns[code].pattern;
}

// The result is the highest marker number, not the number of markers: "IS joins %1 (%2) to %3
// (%4)" gives 4, a pattern that repeated %1 would give 1, and one without markers gives 0.
int ParseReasonArgumentCount(ParseReason reason)
{
    int count = 0;
    // Looking one character ahead stays inside the string: after the last character comes the
    // terminating zero, which is not a digit.
    for (const char* p = ParseReasonPattern(reason); *p; ++p)
        if (p[0] == '%' && IsDigit(p[1]) && p[1] - '0' > count)
            count = p[1] - '0';
    return count;
}

std::string FormatParseReason(ParseReason reason, const std::vector<std::string>& arguments)
{
    return FormatReasonPattern(ParseReasonPattern(reason), arguments);
}

// With the arguments "a.wrl" and "5", the pattern "cannot read '%1' at %2" becomes "cannot read
// 'a.wrl' at 5". Markers may repeat or come in any order. Only one digit is read, so "%12" is the
// first argument followed by a 2. The pattern must be a zero-terminated string, not null.
std::string FormatReasonPattern(const char* pattern, const std::vector<std::string>& arguments)
{
    std::string text;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && IsDigit(p[1])) {
            const std::size_t index = static_cast<std::size_t>(p[1] - '1');
            // A marker without an argument disappears from the text, and surplus arguments are
            // ignored. Inserted text is not scanned again, so a "%1" inside a file name stays as
            // it is.
            if (index < arguments.size())
                text += arguments[index];
            // Steps onto the digit, and the loop's own increment then passes it; otherwise the
            // digit would be copied after the argument.
            ++p;
            continue;
        }
        text += *p;
    }
    return text;
}

}  // namespace CyberX3D
