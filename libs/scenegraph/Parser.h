// The grammar of the VRML 97 text form: statements, nodes, fields, DEF/USE, ROUTE, PROTO and
// EXTERNPROTO with the expansion of PROTO instances.
//
// Malformed input ends the parse with a ParserResult naming the line; nothing is kept of a failed
// parse. Limits keep hostile input from exhausting the stack or memory: node nesting (USE and IS
// placements included), the number of nodes made (instances and PROTO expansions included) and
// the number of tokens replayed by PROTO expansions.
#pragma once

#include "libs/scenegraph/ParserResult.h"
#include "libs/scenegraph/Route.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

namespace CyberX3D {

class Node;
class Proto;

// Called as parsing goes on, with the line reached and the caller's data.
typedef void (*ParserCallback)(int lineNumber, void* data);

struct ParserLimits {
    int maxDepth = 256;                  // nesting levels of nodes
    std::size_t maxNodes = 1'000'000;    // nodes made in one parse
    std::size_t maxReplayTokens = 20'000'000;  // tokens parsed again by PROTO expansions
};

// The product of a successful parse. Owns everything until a scene graph adopts it.
struct ParsedScene {
    ParsedScene();
    ~ParsedScene();
    ParsedScene(ParsedScene&& other) noexcept;
    ParsedScene& operator=(ParsedScene&& other) noexcept;

    void clear();

    std::vector<Node*> nodes;  // top-level nodes in file order
    std::vector<Route> routes;
    std::vector<std::unique_ptr<Proto>> protos;  // every declaration, kept for its defaults
    // Nodes outside the tree that other nodes may refer to: the further nodes of PROTO bodies,
    // PROTO field values that no IS took, nodes replaced by a later value of the same field.
    std::vector<Node*> detachedNodes;
    // What the parser passed over (see ParserResult::skipped).
    std::vector<std::string> skipped;
};

class Parser {
public:
    explicit Parser(ParserLimits limits = {});

    // Parses a whole file's text (the "#VRML V2.0 utf8" header first). On success `scene`
    // receives the result and `result.ok` is set; on failure `scene` is left empty and `result`
    // says why.
    bool parse(std::string_view text, ParsedScene& scene, ParserResult& result, ParserCallback callback = nullptr,
               void* callbackData = nullptr);

private:
    ParserLimits mLimits;
};

}  // namespace CyberX3D
