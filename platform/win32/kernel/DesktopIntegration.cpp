/*
 * Registers a file type with the desktop by turning a Windows-style registration into a MIME
 * package and a desktop entry, plus a PNG icon taken from the program's resources when needed.
 * WriteDesktopFileType runs writeDesktopFiles, which writes the icon first, then the package, then
 * the entry, and leaves a file alone when its contents already match. The desktop's database tools
 * run after a change. File names derive from MimeTypeFor, so a type keeps the same package and
 * entry across calls. SetProgramDisplayName feeds the entry's name and so must come before the
 * write.
 */
#include "win32/kernel/DesktopIntegration.h"

#include "win32/kernel/AtomicFile.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/CommandLine.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/ResourceTable.h"
#include "win32/kernel/Resources.h"
#include "win32/kernel/UserFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace korvelin {

namespace {

// Converts to UTF-8 before escaping, as the package declares that encoding. Control characters
// other than tab are dropped, line ends included; the unsigned test keeps the bytes of multibyte
// characters.
std::string xmlEscape(const std::string& ansi)
{
    std::string out;
    for (char c : AnsiToUtf8(ansi)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

// A value of a desktop entry: one line, backslashes and control characters escaped.
std::string desktopValue(const std::string& utf8)
{
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// One argument of an Exec line, quoted by the desktop entry rules when it needs it.
std::string execArgument(const std::string& utf8)
{
    std::string escaped;
    // A lone percent sign would start a field code such as %f, so a literal one is doubled.
    for (char c : utf8)
        escaped += c == '%' ? std::string("%%") : std::string(1, c);
    if (!escaped.empty() && escaped.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos)
        return escaped;
    std::string out = "\"";
    for (char c : escaped) {
        // Inside the quotes just these four need a backslash; the other characters of the list
        // above are covered by the quotes themselves.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The splitter has already removed the quotes, so "C:\My App\a.exe" "%1" gives C:\My App\a.exe; a
// blank command gives an empty text.
std::string programOf(const std::string& openCommand)
{
    const std::vector<std::string> args = SplitCommandLine(openCommand);
    return args.empty() ? std::string() : args[0];
}

std::string fileNameSafe(const std::string& typeName)
{
    const std::string mime = MimeTypeFor(typeName);
    // MimeTypeFor's fixed prefix holds the first "x-", so the search succeeds and what remains is
    // the cleaned name, which has no slash and can be part of a file name.
    return mime.substr(mime.find("x-") + 2);
}

// DefaultIcon's path without its ",index" and quotes.
std::string iconPathOrProgram(std::string icon)
{
    const size_t comma = icon.find_last_of(',');
    // The tail is cut only when it is made of digits and minus signs, so a comma within a file
    // name survives. "C:\App\a.exe",0 loses ,0 here and its quotes below.
    if (comma != std::string::npos && icon.find_first_not_of("-0123456789", comma + 1) == std::string::npos)
        icon.resize(comma);
    if (icon.size() >= 2 && icon.front() == '"' && icon.back() == '"')
        icon = icon.substr(1, icon.size() - 2);
    return icon;
}

// The host path of an icon that the desktop can show, or empty.
std::string iconPath(const std::string& defaultIcon)
{
    const std::string icon = iconPathOrProgram(defaultIcon);
    // Four characters are the extension with its dot, so a shorter text has no name before it;
    // this also keeps the substr below in range.
    if (icon.size() < 5)
        return {};
    std::string ext = icon.substr(icon.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(Cp1252Lower(static_cast<unsigned char>(c)));
    if (ext != ".png" && ext != ".svg" && ext != ".xpm")
        return {};
    ResolvedPath r = ResolvePath(icon);
    return r.exists ? r.host : std::string();
}

// Empty until SetProgramDisplayName is called; writeDesktopFiles then falls back to the program's
// file name.
std::string g_programDisplayName;

// Whether a Windows path names the running program.
bool isRunningProgram(const std::string& program)
{
    char own[MAX_PATH + 1] = {};
    if (!GetModuleFileNameA(nullptr, own, MAX_PATH))
        return false;
    const ResolvedPath a = ResolvePath(program), b = ResolvePath(own);
    std::error_code ec;
    // Compares the files themselves, so links and different spellings of one path match. With an
    // error code given, a failed comparison answers false instead of throwing.
    return a.exists && b.exists && std::filesystem::equivalent(a.host, b.host, ec);
}

// The largest PNG picture of the running program's first icon group (the group with the lowest
// number), with its edge length; empty when it has none.
std::string programIconPng(int& edge)
{
    std::vector<const ResourceTable*> tables;
    if (!ModuleResourceTables(nullptr, tables))
        return {};
    const ResourceEntry* group = nullptr;
    for (const ResourceTable* table : tables)
        for (size_t i = 0; i < table->count; ++i) {
            const ResourceEntry& e = table->entries[i];
            // Groups named by text are passed over, since only numbers can be ordered; on equal
            // numbers the first table's group stays.
            if (!e.type.name && e.type.id == 14 && !e.name.name && (!group || e.name.id < group->name.id))
                group = &e;
        }
    if (!group || group->size < 6)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(group->data);
    // The group starts with 6 bytes, the last two being the picture count with the low byte first;
    // entries of 14 bytes follow.
    const size_t count = size_t(bytes[4] | bytes[5] << 8);
    std::string best;
    edge = 0;
    // The size check stops at the last whole entry, whatever the count claims: a group of 34 bytes
    // holds two (6 + 28), so a count of 3 ends after the second.
    for (size_t i = 0; i < count && 6 + 14 * (i + 1) <= group->size; ++i) {
        const uint8_t* entry = bytes + 6 + 14 * i;
        // One byte cannot hold 256, so a stored 0 stands for it.
        const int size = entry[0] ? entry[0] : 256;
        const WORD id = WORD(entry[12] | entry[13] << 8);
        HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), RT_ICON);
        if (!found)
            continue;
        const auto* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
        const DWORD length = SizeofResource(nullptr, found);
        // Pictures in other formats are skipped because the result is saved as a .png file; among
        // equal sizes the first one stays.
        if (data && length > 8 && std::memcmp(data, "\x89PNG", 4) == 0 && size > edge) {
            best.assign(data, length);
            edge = size;
        }
    }
    return best;
}

// Sets `changed` only after a write and never clears it, so the caller must start it at false. An
// identical file counts as success, which spares the database tools a run.
bool writeIfChanged(const std::string& path, const std::string& bytes, bool& changed)
{
    std::string old;
    if (ReadWholeFile(path, old) == ReadResult::Ok && old == bytes)
        return true;
    std::error_code ec;
    // The error is not looked at here: where the folder could not be made, the write below fails
    // and reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!WriteFileAtomically(path, bytes))
        return false;
    changed = true;
    return true;
}

// Runs a tool found on PATH with one argument and waits for it; nothing when it is not installed.
void runTool(const char* tool, const std::string& argument)
{
    std::string arg = argument;  // before the actions, which nothing may leave between their making and end
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool gets no input, and its messages do not reach the program's own output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(tool), arg.data(), nullptr};
    pid_t pid = 0;
    // Answers an error number directly instead of setting errno; when it is not 0 there is no
    // child to wait for.
    const int rc = posix_spawnp(&pid, tool, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return;
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child is collected. The tool's
    // exit status is not used.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// Lowers letters and turns each byte outside the allowed set into '-': "Acme.Model 1" gives
// application/x-acme.model-1. The result is plain ASCII that needs no escaping in either file, but
// names that differ only in case or in replaced characters share one type.
std::string MimeTypeFor(const std::string& typeName)
{
    std::string name;
    for (char c : typeName) {
        const char l = static_cast<char>(Cp1252Lower(static_cast<unsigned char>(c)));
        const bool ok = (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '+' || l == '.' || l == '-';
        name += ok ? l : '-';
    }
    return "application/x-" + name;
}

std::string DesktopExecFor(const std::string& openCommand)
{
    const std::vector<std::string> args = SplitCommandLine(openCommand);
    std::string exec;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string part;
        if (i == 0) {
            ResolvedPath program = ResolvePath(args[0]);
            // A path that resolves to no host path is passed on as written, in UTF-8.
            part = execArgument(program.host.empty() ? AnsiToUtf8(args[0]) : program.host);
        } else if (args[i] == "%1" || args[i] == "%L" || args[i] == "%l") {
            // Field codes bypass execArgument, which would double their percent sign and make them
            // literal text.
            part = "%f";
        } else if (args[i] == "%*") {
            part = "%F";
        } else {
            part = execArgument(AnsiToUtf8(args[i]));
        }
        if (!exec.empty())
            exec += ' ';
        exec += part;
    }
    return exec;
}

// The name is taken as 1252 text, since it is converted when an entry is written, and it affects
// only entries written after this call.
void SetProgramDisplayName(const std::string& name)
{
    try {
        g_programDisplayName = name;
    } catch (const std::bad_alloc&) {
        // The name as it was: entries written meanwhile carry the program file's name until a
        // later start writes them again.
    }
}

namespace {

bool writeDesktopFiles(const FileTypeRegistration& type)
{
    // Without an extension or a program there is nothing to register, which counts as success.
    if (type.extensions.empty() || programOf(type.openCommand).empty())
        return true;
    const std::string mime = MimeTypeFor(type.typeName);
    const std::string base = "korvelin-" + fileNameSafe(type.typeName);
    const std::string data = DataFolder();

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                      "  <mime-type type=\"" + mime + "\">\n";
    if (!type.description.empty())
        xml += "    <comment>" + xmlEscape(type.description) + "</comment>\n";
    // The star is put before the extension as it stands, so ".abc" gives "*.abc" and the dot must
    // be part of it. Extensions with wildcards or path separators are left out, as they would
    // change what the pattern matches.
    for (const std::string& ext : type.extensions)
        if (ext.find_first_of("*?[]/\\") == std::string::npos)
            xml += "    <glob pattern=\"*" + xmlEscape(ext) + "\"/>\n";
    xml += "  </mime-type>\n</mime-info>\n";

    const bool running = isRunningProgram(programOf(type.openCommand));
    std::string program = programOf(type.openCommand);
    // Reduces the program to a readable name: C:\App\Viewer.exe becomes Viewer. A leading dot is
    // not taken for an extension, so the name cannot become empty that way.
    const size_t slash = program.find_last_of("\\/");
    if (slash != std::string::npos)
        program = program.substr(slash + 1);
    const size_t dot = program.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        program.resize(dot);
    // The display name belongs to the running program, so types opened by another one keep that
    // program's file name.
    if (running && !g_programDisplayName.empty())
        program = g_programDisplayName;
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" + desktopValue(AnsiToUtf8(program)) + "\n";
    if (!type.description.empty())
        entry += "Comment=" + desktopValue(AnsiToUtf8(type.description)) + "\n";
    // Two layers of escaping meet here: a backslash inside an argument is doubled by execArgument
    // and doubled again by desktopValue, so one becomes four in the file.
    entry += "Exec=" + desktopValue(DesktopExecFor(type.openCommand)) + "\n";
    std::string icon = iconPath(type.defaultIcon);
    // Stays true when no PNG is found, as an entry may go without an icon; only a failed write
    // clears it.
    bool iconOk = true;
    if (icon.empty() && isRunningProgram(iconPathOrProgram(type.defaultIcon))) {
        // The program's own icon, installed where the desktop's icon theme finds it.
        int edge = 0;
        const std::string png = programIconPng(edge);
        if (!png.empty()) {
            bool changed = false;
            const std::string size = std::to_string(edge) + "x" + std::to_string(edge);
            iconOk = writeIfChanged(data + "/icons/hicolor/" + size + "/apps/" + base + ".png", png, changed);
            // The entry names the icon without folder or extension, as a theme lookup expects, and
            // only once the file stands.
            if (iconOk)
                icon = base;
        }
    }
    if (!icon.empty())
        entry += "Icon=" + desktopValue(icon) + "\n";
    entry += "MimeType=" + mime + ";\n"
             "NoDisplay=true\n"
             "Terminal=false\n";

    bool mimeChanged = false, entryChanged = false;
    // Each step runs only if the one before it succeeded, so the entry is not written while the
    // package defining its MIME type is missing.
    const bool ok = iconOk && writeIfChanged(data + "/mime/packages/" + base + ".xml", xml, mimeChanged) &&
                    writeIfChanged(data + "/applications/" + base + ".desktop", entry, entryChanged);
    // Depends on the change and not on ok, so a package that was written is made known even if the
    // entry then failed. The tools' outcome does not alter the answer.
    if (mimeChanged)
        runTool("update-mime-database", data + "/mime");
    if (entryChanged)
        runTool("update-desktop-database", data + "/applications");
    return ok;
}

}  // namespace

bool WriteDesktopFileType(const FileTypeRegistration& type)
{
    try {
        return writeDesktopFiles(type);
    } catch (const std::bad_alloc&) {
        // Each file is replaced whole or not at all; what was not written is left to a later call.
        return false;
    }
}

}  // namespace korvelin
