#include "tools/rc/compiler/CppEmitter.h"

#include <cstdio>

namespace rc {

namespace {

constexpr size_t kLineWidth = 96;

void appendByteLiteral(std::string& out, const uint8_t* data, size_t size)
{
    out += "    \"";
    size_t column = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
            ++column;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
            column += 4;
        }
        if (column >= kLineWidth && i + 1 < size) {
            out += "\"\n    \"";
            column = 0;
        }
    }
    out += "\"";
}

std::string nameLiteral(const ResourceId& id)
{
    if (!id.isName)
        return "{nullptr, " + std::to_string(id.id) + "}";
    std::string s = "{";
    appendByteLiteral(s, reinterpret_cast<const uint8_t*>(id.name.data()), id.name.size());
    s.erase(1, 4);  // the literal's indentation
    return s + ", 0}";
}

}  // namespace

std::string EmitResourceSource(const CompiledScript& script, const std::string& scriptName)
{
    std::string out;
    out += "// Resources compiled from " + scriptName + " by korvelin-rc. Generated; do not edit.\n";
    out += "#include \"win32/kernel/ResourceTable.h\"\n\nnamespace {\n\n";
    const auto& rs = script.resources;
    for (size_t i = 0; i < rs.size(); ++i) {
        std::string origin = rs[i].where.describe();
        for (char& c : origin)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\\')
                c = '?';
        out += "// " + origin + "\n";
        out += "alignas(4) const char kData" + std::to_string(i) + "[] =\n";
        appendByteLiteral(out, rs[i].data.data(), rs[i].data.size());
        out += ";\n\n";
    }
    if (rs.empty()) {
        out += "const korvelin::ResourceTable kTable = {nullptr, 0};\n";
    } else {
        out += "const korvelin::ResourceEntry kEntries[] = {\n";
        for (size_t i = 0; i < rs.size(); ++i) {
            char lang[16];
            std::snprintf(lang, sizeof lang, "0x%04X", rs[i].language);
            out += "    {" + nameLiteral(rs[i].type) + ", " + nameLiteral(rs[i].name) + ", " + lang + ", kData" +
                   std::to_string(i) + ", " + std::to_string(rs[i].data.size()) + "u},\n";
        }
        out += "};\n\nconst korvelin::ResourceTable kTable = {kEntries, " + std::to_string(rs.size()) + "};\n";
    }
    out += "\nKORVELIN_PROGRAM_RESOURCES(kTable);\n\n}  // namespace\n";
    return out;
}

std::string EmitDepfile(const std::string& target, const std::vector<std::string>& dependencies)
{
    auto escape = [](const std::string& path) {
        std::string s;
        for (char c : path) {
            if (c == ' ' || c == '#')
                s += '\\';
            if (c == '$')
                s += '$';
            s += c;
        }
        return s;
    };
    std::string out = escape(target) + ":";
    for (const std::string& d : dependencies)
        out += " \\\n  " + escape(d);
    return out + "\n";
}

}  // namespace rc
