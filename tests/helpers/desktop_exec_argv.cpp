// How a GLib-based launcher reads our command lines, for the tests to compare with what they meant.
//
//   desktop_exec_argv keyfile FILE GROUP CLICKED
//       Reads the Exec key of GROUP from the key file FILE, expands its field codes for the one
//       clicked path, splits it as a shell would and prints each argument followed by a NUL.
//   desktop_exec_argv expand TEMPLATE CLICKED
//       Prints TEMPLATE with its field codes expanded for CLICKED, as Thunar does before it hands
//       the command to /bin/sh -c.
//
//   desktop_exec_argv kde FILE GROUP CLICKED
//       The same as KDE's KIO reads a service menu: it takes the program from the Exec line split
//       as it stands, before any field code is expanded, and fails when that is not an executable
//       file ("Could not find the program"); then it expands the field codes with the quoting
//       state of the line, splits it, and starts the program it checked with the rest.
//
//   desktop_exec_argv gio FILE
//       Loads FILE as GIO's GDesktopAppInfo does for the desktop's menus, and launches it with no
//       file: exits 1, saying why, when GIO does not load it ("Unable to load application
//       information"), for instance because its TryExec or the program of its Exec is missing.
//
// The expansion is GLib's: %f and %F become the path quoted by g_shell_quote, %% becomes %. Any
// other code is an error here, since none of our entries uses one.
#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool expand(const char* command, const char* clicked, std::string& out, std::string& error)
{
    for (const char* p = command; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
        } else if (*p == 'f' || *p == 'F') {
            gchar* quoted = g_shell_quote(clicked);
            out += quoted;
            g_free(quoted);
        } else {
            error = std::string("unknown field code %") + (*p ? std::string(1, *p) : std::string());
            return false;
        }
    }
    return true;
}

// KShell::splitArgs with AbortOnMeta: sh's quoting, words split at blanks, and a shell
// metacharacter outside quotes an error (KIO would hand the line to /bin/sh -c instead).
bool kdeSplit(const std::string& line, std::vector<std::string>& words, std::string& error)
{
    const std::string meta = "<>|;&(){}*?#[]$`";
    size_t i = 0;
    for (;;) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            return true;
        std::string word;
        while (i < line.size() && line[i] != ' ') {
            const char c = line[i++];
            if (c == '\'') {
                const size_t end = line.find('\'', i);
                if (end == std::string::npos)
                    return error = "unclosed '", false;
                word += line.substr(i, end - i);
                i = end + 1;
            } else if (c == '"') {
                for (;;) {
                    if (i >= line.size())
                        return error = "unclosed \"", false;
                    char d = line[i++];
                    if (d == '"')
                        break;
                    if (d == '\\') {
                        if (i >= line.size())
                            return error = "backslash at the end", false;
                        d = line[i++];
                        if (d != '"' && d != '\\' && d != '$' && d != '`')
                            word += '\\';
                    } else if (d == '$' || d == '`') {
                        return error = "a shell metacharacter in double quotes", false;
                    }
                    word += d;
                }
            } else if (c == '\\') {
                if (i >= line.size())
                    return error = "backslash at the end", false;
                word += line[i++];
            } else if (meta.find(c) != std::string::npos) {
                return error = std::string("a shell metacharacter: ") + c, false;
            } else {
                word += c;
            }
        }
        words.push_back(word);
    }
}

// KMacroExpander's expandMacrosShellQuote for %f, %F (of the one clicked path) and %%: a backslash outside single
// quotes passes over the next character, and the path is quoted for the state the line is in there.
bool kdeExpand(const std::string& line, const std::string& clicked, std::string& out, std::string& error)
{
    enum { Plain, Single, Double } state = Plain;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '%') {
            const char code = i + 1 < line.size() ? line[i + 1] : 0;
            ++i;
            if (code == '%') {
                out += '%';
            } else if ((code == 'f' || code == 'F') && state == Double) {
                for (char p : clicked) {
                    if (p == '$' || p == '`' || p == '"' || p == '\\')
                        out += '\\';
                    out += p;
                }
            } else if (code == 'f' || code == 'F') {
                std::string quoted = "'";
                for (char p : clicked)
                    quoted += p == '\'' ? std::string("'\\''") : std::string(1, p);
                out += state == Single ? quoted.substr(1) : quoted + "'";
            } else {
                return error = std::string("unknown field code %") + code, false;
            }
            continue;
        }
        out += c;
        if (state == Single) {
            if (c == '\'')
                state = Plain;
        } else if (c == '\\' && i + 1 < line.size()) {
            out += line[++i];
        } else if (state == Double) {
            if (c == '"')
                state = Plain;
        } else if (c == '\'') {
            state = Single;
        } else if (c == '"') {
            state = Double;
        }
    }
    return true;
}

int fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "expand") == 0) {
        std::string out, error;
        if (!expand(argv[2], argv[3], out, error))
            return fail(error);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "gio") == 0) {
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(argv[2]);
        if (!info)
            return fail("GIO did not load the entry");
        GError* error = nullptr;
        const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
        g_object_unref(info);
        if (!launched)
            return fail(std::string("launch: ") + error->message);
        return 0;
    }
    const bool kde = argc == 5 && std::strcmp(argv[1], "kde") == 0;
    if (argc != 5 || (!kde && std::strcmp(argv[1], "keyfile") != 0))
        return fail("usage: desktop_exec_argv keyfile|kde FILE GROUP CLICKED | expand TEMPLATE CLICKED | gio FILE");

    GError* error = nullptr;
    GKeyFile* file = g_key_file_new();
    if (!g_key_file_load_from_file(file, argv[2], G_KEY_FILE_NONE, &error))
        return fail(std::string("key file: ") + error->message);
    gchar* exec = g_key_file_get_string(file, argv[3], "Exec", &error);
    if (!exec)
        return fail(std::string("Exec: ") + error->message);
    if (kde) {
        std::vector<std::string> raw, words;
        std::string command, why;
        if (!kdeSplit(exec, raw, why) || raw.empty())
            return fail("the program cannot be told: " + why);
        if (::access(raw[0].c_str(), X_OK) != 0)
            return fail("Could not find the program '" + raw[0] + "'");
        if (!kdeExpand(exec, argv[4], command, why) || !kdeSplit(command, words, why))
            return fail(why);
        words[0] = raw[0];
        for (const std::string& word : words)
            std::fwrite(word.c_str(), 1, word.size() + 1, stdout);
        g_free(exec);
        g_key_file_free(file);
        return 0;
    }
    std::string command, expandError;
    if (!expand(exec, argv[4], command, expandError))
        return fail(expandError);
    gint count = 0;
    gchar** args = nullptr;
    if (!g_shell_parse_argv(command.c_str(), &count, &args, &error))
        return fail(std::string("shell parse: ") + error->message);
    for (gint i = 0; i < count; ++i)
        std::fwrite(args[i], 1, std::strlen(args[i]) + 1, stdout);
    g_strfreev(args);
    g_free(exec);
    g_key_file_free(file);
    return 0;
}
