/*
 * Gathers string table statements into one map per language and later turns the maps into string
 * resources. compile() adds a statement's strings to strings_, so statements of one language
 * merge. finish() belongs after the last statement, because a block of 16 can draw its strings
 * from several of them.
 */
#include "tools/rc/compiler/StringTableBuilder.h"

#include "tools/rc/compiler/TemplateWriter.h"
#include "win32/kernel/CodePage.h"

namespace rc {

void StringTableBuilder::compile(TokenStream& ts, uint16_t language)
{
    ts.skipMemoryFlags();
    // LANGUAGE here changes the by-value parameter, so it holds for this statement alone; the
    // table is looked up after the loop for that reason.
    while (!ts.atBegin()) {
        if (!ts.commonOption(language))
            ts.error("expected BEGIN of the string table, found " + TokenStream::describe(ts.peek()));
    }
    ts.next();
    auto& table = strings_[language];
    while (!ts.acceptEnd()) {
        if (ts.atEnd())
            ts.error("missing END of the string table");
        const Token at = ts.peek();
        const uint32_t id = ts.value32();
        if (id > 0xFFFF)
            TokenStream::errorAt(at, "string id out of range (0..65535)");
        ts.acceptPunct(",");
        const std::string text = ts.text("the string");
        if (text.size() > 0xFFFF)
            TokenStream::errorAt(at, "string longer than 65535 characters");
        auto [it, inserted] = table.emplace(static_cast<uint16_t>(id), Entry{});
        // emplace leaves an existing entry untouched, so its position still names the first
        // definition.
        if (!inserted)
            TokenStream::errorAt(at, "string " + std::to_string(id) + " defined twice (first at " +
                                         it->second.where.describe() + ")");
        for (unsigned char c : text)
            it->second.text.push_back(static_cast<char16_t>(korvelin::Cp1252ToUnicode(c)));
        it->second.where = at.where;
    }
}

void StringTableBuilder::finish(std::vector<CompiledResource>& out) const
{
    for (const auto& [language, table] : strings_) {
        auto it = table.begin();
        while (it != table.end()) {
            // The map yields ids in ascending order, so a block's strings are adjacent and one
            // pass groups them. Id 17 gives block (17 >> 4) + 1 = 2 and slot 17 & 15 = 1; slots
            // without a string stay empty.
            const uint16_t block = static_cast<uint16_t>((it->first >> 4) + 1);
            std::u16string strings[16];
            const SourceLocation where = it->second.where;
            for (; it != table.end() && (it->first >> 4) + 1 == block; ++it)
                strings[it->first & 15] = it->second.text;
            CompiledResource r;
            r.type = ResourceId::number(types::kString);
            r.name = ResourceId::number(block);
            r.language = language;
            r.data = WriteStringBlock(strings);
            r.where = where;
            out.push_back(std::move(r));
        }
    }
}

}  // namespace rc
