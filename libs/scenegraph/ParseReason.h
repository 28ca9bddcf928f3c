// Why a VRML file did not load, as a code with the words of the file it names (node types, field
// names, limits), so that a program can say it in its own language. Every code has an English
// pattern in which %1 ... %4 stand for its arguments in order; the English message of a failure is
// that pattern with the arguments put in.
//
// The values are fixed: programs number their own texts of the reasons after them.
#pragma once

#include <string>
#include <vector>

namespace CyberX3D {

enum class ParseReason : int {
    None = 0,
    DoesNotParse = 1,
    OutOfMemory = 2,
    NoFileName = 3,
    CannotOpenFile = 4,
    FileTooLarge = 5,
    CannotReadFile = 6,
    CannotCreateTemporaryFile = 7,
    CannotWriteTemporaryFile = 8,
    NotVrml = 9,
    NotVrmlFile = 10,
    Vrml1NotSupported = 11,
    NotVrml97 = 12,
    UnterminatedString = 13,
    ExpectedBraceAfterNodeType = 14,
    ExpectedProtoInterface = 15,
    ExpectedProtoBody = 16,
    ExpectedExternProtoInterface = 17,
    ExpectedNameAfterDef = 18,
    ExpectedNameAfterUse = 19,
    ExpectedNodeType = 20,
    ExpectedIsTarget = 21,
    ExpectedFieldType = 22,
    ExpectedFieldName = 23,
    ExpectedProtoName = 24,
    ExpectedExternProtoName = 25,
    ExpectedFieldAccess = 26,
    KeywordAsName = 27,
    NestedTooDeep = 28,
    TooManyNodes = 29,
    ExpectedNode = 30,
    UseOfUndefinedNode = 31,
    KeywordAsNodeType = 32,
    UnknownNodeType = 33,
    UnclosedNode = 34,
    ExpectedFieldNameOf = 35,
    ExternProtoLacksField = 36,
    EventTakesNoValue = 37,
    NodeLacksField = 38,
    ExpectedCloseBrace = 39,
    ExpectedCloseBracket = 40,
    ExpectedValueFor = 41,
    UnknownFieldType = 42,
    ScriptDeclaresTwice = 43,
    IsOutsideProto = 44,
    ProtoLacksField = 45,
    NodeLacksFieldOrEvent = 46,
    IsJoinsOtherTypes = 47,
    ProtoBodyNotClosed = 48,
    ProtoDeclaresTwice = 49,
    ProtoExpansionsTooLarge = 50,
    ProtoBodyWithoutNode = 51,
    ExpectedRouteEvent = 52,
    ExpectedRouteTo = 53,
    RouteFromUndefinedNode = 54,
    RouteToUndefinedNode = 55,
    RouteLacksEventOut = 56,
    RouteLacksEventIn = 57,
    RouteJoinsOtherTypes = 58,
    SingleValueGivenList = 59,
    NoValueOfThisType = 60,
    ExpectedBoolean = 61,
    ExpectedInteger = 62,
    IntegerOutOfRange = 63,
    ExpectedPixel = 64,
    PixelOutOfRange = 65,
    ExpectedNumber = 66,
    NumberOutOfRange = 67,
    ExpectedString = 68,
    ImageHeader = 69,
    ImagePixelsMissing = 70,
    // The file parses but holds no face to draw; said by the importer rather than the parser.
    NothingToDraw = 71,
    // The file ends where the text asks for more (a node, a value, a closing brace or bracket).
    FileEndsEarly = 72,
    Count
};

// The English pattern of a reason ("unknown node type '%1'"); empty for None and for values
// outside the catalogue.
const char* ParseReasonPattern(ParseReason reason);
// How many arguments the pattern names (its highest %n).
int ParseReasonArgumentCount(ParseReason reason);
// The English text: the pattern with %1 ... %9 replaced by the arguments (missing ones empty).
std::string FormatParseReason(ParseReason reason, const std::vector<std::string>& arguments);
// Any such pattern with its arguments put in.
std::string FormatReasonPattern(const char* pattern, const std::vector<std::string>& arguments);

}  // namespace CyberX3D
