/*
 * Compiles a whole script into a list of resources, each with type, name, language and bytes.
 * Compiler::run pulls tokens through the TokenStream from the Preprocessor and treats what is not
 * a LANGUAGE or STRINGTABLE statement as a resource: a name, then a type that selects the compiler
 * for the body. Results collect in script_; string tables are gathered separately and finished
 * after the last statement. The duplicate check and the dependency list come last because they
 * need the complete result. An error leaves by exception, so no partial script is returned.
 */
#include "tools/rc/compiler/ScriptCompiler.h"

#include "tools/rc/compiler/AcceleratorCompiler.h"
#include "tools/rc/compiler/Constants.h"
#include "tools/rc/compiler/DialogCompiler.h"
#include "tools/rc/compiler/ImageFiles.h"
#include "tools/rc/compiler/InlineData.h"
#include "tools/rc/compiler/MenuCompiler.h"
#include "tools/rc/compiler/StringTableBuilder.h"
#include "tools/rc/compiler/TemplateWriter.h"
#include "win32/kernel/CodePage.h"

#include <map>
#include <tuple>

namespace rc {

namespace {

// Names are folded once here so that later comparisons can be exact: `main` and `MAIN` become the
// same resource name. The cast to unsigned char keeps bytes above 0x7F from turning negative.
std::string upperCase(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(korvelin::Cp1252Upper(static_cast<unsigned char>(c)));
    return s;
}

class Compiler {
public:
    Compiler(FileSystem& files, const CompileOptions& options) : pp_(files, options.includeDirs), ts_(pp_) {}

    CompiledScript run(const std::string& path)
    {
        // Must come before the first look at ts_; with no file open the preprocessor reports the
        // end and the script would seem empty.
        pp_.start(path);
        while (!ts_.atEnd()) {
            if (ts_.acceptWord("LANGUAGE")) {
                // Holds for the statements that follow, until the next LANGUAGE statement.
                language_ = ts_.languageArguments();
            } else if (ts_.acceptWord("STRINGTABLE")) {
                strings_.compile(ts_, language_);
            } else {
                const Token start = ts_.peek();
                ResourceId name = resourceName();
                resource(name, start);
            }
        }
        // The resource list is handed over before checkDuplicates runs, so whatever is added to it
        // here is checked as well.
        strings_.finish(script_.resources);
        checkDuplicates();
        script_.dependencies = pp_.filesRead();
        // Moves the result out, so a Compiler can run only once.
        return std::move(script_);
    }

private:
    ResourceId nameOrType(const char* what)
    {
        const Token& t = ts_.peek();
        uint32_t constant;
        if (t.kind == TokenKind::String) {
            // A copy, because reading the text moves the stream on and the error must still point
            // at the string.
            const Token at = t;
            std::string s = ts_.text(what);
            if (s.empty())
                TokenStream::errorAt(at, std::string("empty ") + what);
            return ResourceId::named(upperCase(s));
        }
        // Macros are already replaced at this point: after `#define IDR_MAIN 101` the token is the
        // number 101 and gives an id. Without the define, IDR_MAIN becomes a name, unless
        // LookupConstant knows it.
        if (t.kind == TokenKind::Identifier && !LookupConstant(t.text, constant))
            return ResourceId::named(upperCase(ts_.next().text));
        return ResourceId::number(ts_.value16(what));
    }

    ResourceId resourceName()
    {
        // These three signs can begin a numeric expression, so they are left for value16 to read.
        if (ts_.peek().kind == TokenKind::Punct && !ts_.peek().isPunct("(") && !ts_.peek().isPunct("-") &&
            !ts_.peek().isPunct("~"))
            ts_.error("expected a resource statement, found " + TokenStream::describe(ts_.peek()));
        return nameOrType("resource name");
    }

    void add(uint16_t type, const ResourceId& name, uint16_t language, std::vector<uint8_t> data, const Token& start)
    {
        add(ResourceId::number(type), name, language, std::move(data), start);
    }

    void add(const ResourceId& type, const ResourceId& name, uint16_t language, std::vector<uint8_t> data,
             const Token& start)
    {
        CompiledResource r;
        r.type = type;
        r.name = name;
        r.language = language;
        r.data = std::move(data);
        r.where = start.where;
        script_.resources.push_back(std::move(r));
    }

    void resource(const ResourceId& name, const Token& start)
    {
        // A copy, so an option inside one resource changes the language of that resource only.
        uint16_t language = language_;
        const Token& t = ts_.peek();
        if (t.kind == TokenKind::End)
            ts_.error("expected a resource type after the name " + name.describe());
        if (t.isWord("MENU") || t.isWord("MENUEX")) {
            const bool ex = ts_.next().isWord("MENUEX");
            // Compiled in a separate statement, so that the language is settled before add()
            // receives it by value.
            korvelin::MenuTemplate menu = CompileMenu(ts_, ex, language);
            add(types::kMenu, name, language, WriteMenuTemplate(menu), start);
        } else if (t.isWord("DIALOG") || t.isWord("DIALOGEX")) {
            const bool ex = ts_.next().isWord("DIALOGEX");
            korvelin::DialogTemplate dialog = CompileDialog(ts_, ex, language);
            add(types::kDialog, name, language, WriteDialogTemplate(dialog), start);
        } else if (t.isWord("ACCELERATORS")) {
            ts_.next();
            auto entries = CompileAccelerators(ts_, language);
            add(types::kAccelerator, name, language, WriteAcceleratorTable(entries), start);
        } else if (t.isWord("ICON") || t.isWord("CURSOR")) {
            const bool cursor = ts_.next().isWord("CURSOR");
            ts_.skipMemoryFlags();
            std::string fileName;
            const std::string bytes = readNamedFile(fileName);
            // Icons and cursors are numbered separately. Being a reference to the member, the
            // counter can carry on from one statement to the next.
            uint16_t& next = cursor ? nextCursorId_ : nextIconId_;
            CompileIconFile({bytes, fileName, start.where}, cursor, name, language, next, script_.resources);
        } else if (t.isWord("BITMAP")) {
            ts_.next();
            ts_.skipMemoryFlags();
            std::string fileName;
            const std::string bytes = readNamedFile(fileName);
            add(types::kBitmap, name, language, CompileBitmapFile({bytes, fileName, start.where}), start);
        } else if (t.isWord("RCDATA")) {
            ts_.next();
            data(ResourceId::number(types::kRcData), name, language, start);
        } else if (t.isWord("HTML")) {
            ts_.next();
            data(ResourceId::number(types::kHtml), name, language, start);
        } else {
            static const char* const kUnsupported[] = {"VERSIONINFO", "TOOLBAR", "DLGINIT", "FONT", "MESSAGETABLE",
                                                       "TEXTINCLUDE", "DESIGNINFO", "MANIFEST"};
            // Refused by name here, because nameOrType would accept such a word as a user-defined
            // type and store the body under it.
            for (const char* word : kUnsupported)
                if (t.isWord(word))
                    ts_.error(std::string(word) + " resources are not supported");
            // A predefined type written as a number also ends up here: type 4 is stored as plain
            // data and does not go through CompileMenu.
            ResourceId type = nameOrType("resource type");
            if (!type.isName && type.id == 0)
                TokenStream::errorAt(start, "resource type 0 is not allowed");
            data(type, name, language, start);
        }
    }

    // RCDATA and user-defined types: a file or inline data.
    void data(const ResourceId& type, const ResourceId& name, uint16_t language, const Token& start)
    {
        ts_.skipMemoryFlags();
        // The condition does the work: each call consumes one option, in any order and number,
        // until none is left.
        while (ts_.commonOption(language)) {
        }
        std::vector<uint8_t> bytes;
        // A string directly after the options is a file name; literal string data has to stand
        // inside a BEGIN block.
        if (ts_.atString()) {
            std::string fileName;
            const std::string content = readNamedFile(fileName);
            bytes.assign(content.begin(), content.end());
        } else if (ts_.atBegin()) {
            bytes = CompileInlineData(ts_);
        } else {
            ts_.error("expected a file name or BEGIN, found " + TokenStream::describe(ts_.peek()));
        }
        add(type, name, language, std::move(bytes), start);
    }

    // A quoted file name, looked up beside the file that names it, then in the include folders;
    // `fileName` becomes the path found.
    std::string readNamedFile(std::string& fileName)
    {
        const Token at = ts_.peek();
        fileName = korvelin::AnsiToUtf8(ts_.text("a file name"));
        if (fileName.empty())
            TokenStream::errorAt(at, "empty file name");
        // The search starts in the folder of the file where the token stands, which may be an
        // included script. A name that comes from a macro counts as standing where the macro is
        // used.
        std::vector<std::string> candidates{JoinPath(FolderOf(at.where.file ? *at.where.file : std::string()), fileName)};
        for (const std::string& dir : pp_.includeDirs())
            candidates.push_back(JoinPath(dir, fileName));
        for (const std::string& path : candidates) {
            if (!pp_.files().exists(path))
                continue;
            std::string content, error;
            // Reading through the preprocessor records the file for the dependency list. The first
            // candidate that exists decides; if it cannot be read, the later folders are not
            // tried.
            if (!pp_.readFile(path, content, error))
                TokenStream::errorAt(at, "cannot read '" + path + "': " + error);
            fileName = path;
            return content;
        }
        TokenStream::errorAt(at, "cannot find file '" + fileName + "'");
    }

    void checkDuplicates() const
    {
        using Key = std::tuple<bool, uint16_t, std::string, bool, uint16_t, std::string, uint16_t>;
        // The language is part of the key, so the same type and name may appear once per language.
        // The stored pointers stay valid because the list does not change during the loop.
        std::map<Key, const CompiledResource*> seen;
        for (const CompiledResource& r : script_.resources) {
            Key key{r.type.isName, r.type.id, r.type.name, r.name.isName, r.name.id, r.name.name, r.language};
            // On a clash emplace keeps the earlier entry, which supplies the first location for
            // the message.
            auto [it, inserted] = seen.emplace(key, &r);
            if (!inserted)
                throw CompileError(r.where, "resource " + r.name.describe() + " of type " + r.type.describe() +
                                                " defined twice (first at " + it->second->where.describe() + ")");
        }
    }

    // Must be declared before ts_, which is constructed from it.
    Preprocessor pp_;
    TokenStream ts_;
    CompiledScript script_;
    StringTableBuilder strings_;
    uint16_t language_ = 0;
    uint16_t nextIconId_ = 1;
    uint16_t nextCursorId_ = 1;
};

}  // namespace

CompiledScript CompileScript(FileSystem& files, const std::string& scriptPath, const CompileOptions& options)
{
    // Each call uses a new Compiler, so macros, language and id counters do not carry over between
    // scripts.
    return Compiler(files, options).run(scriptPath);
}

}  // namespace rc
