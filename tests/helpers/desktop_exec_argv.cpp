// How a GLib-based launcher reads our command lines, for the tests to compare with what they meant.
//
//   desktop_exec_argv keyfile FILE GROUP CLICKED
//       Reads the Exec key of GROUP from the key file FILE, expands its field codes for the one
//       clicked path, splits it as a shell would and prints each argument followed by a NUL.
//   desktop_exec_argv expand TEMPLATE CLICKED
//       Prints TEMPLATE with its field codes expanded for CLICKED, as Thunar does before it hands
//       the command to /bin/sh -c.
//
// The expansion is GLib's: %f and %F become the path quoted by g_shell_quote, %% becomes %. Any
// other code is an error here, since none of our entries uses one.
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <string>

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
    if (argc != 5 || std::strcmp(argv[1], "keyfile") != 0)
        return fail("usage: desktop_exec_argv keyfile FILE GROUP CLICKED | expand TEMPLATE CLICKED");

    GError* error = nullptr;
    GKeyFile* file = g_key_file_new();
    if (!g_key_file_load_from_file(file, argv[2], G_KEY_FILE_NONE, &error))
        return fail(std::string("key file: ") + error->message);
    gchar* exec = g_key_file_get_string(file, argv[3], "Exec", &error);
    if (!exec)
        return fail(std::string("Exec: ") + error->message);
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
