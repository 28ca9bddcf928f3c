// STRINGTABLE statements, collected over the whole script and written as blocks of 16 strings:
// string n lives in the RT_STRING resource (n >> 4) + 1 of its language.
//
//   STRINGTABLE [LANGUAGE l, s] BEGIN  id [,] "text"  ...  END
#pragma once

#include "tools/rc/compiler/Script.h"
#include "tools/rc/compiler/TokenStream.h"

#include <map>
#include <string>

namespace rc {

class StringTableBuilder {
public:
    // Reads a STRINGTABLE statement after its keyword. A string id defined twice for one
    // language is an error.
    void compile(TokenStream& ts, uint16_t language);
    void finish(std::vector<CompiledResource>& out) const;

private:
    struct Entry {
        std::u16string text;
        SourceLocation where;
    };
    std::map<uint16_t, std::map<uint16_t, Entry>> strings_;  // language -> id -> text
};

}  // namespace rc
