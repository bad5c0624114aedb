// The quoting of the desktop files, as a property: an argument vector that we quote for an Exec
// key, escape for the key file and write, must come back whole from the reader's side, which is
// GLib's: GKeyFile unescapes the value, g_shell_parse_argv splits it as sh would, and the launcher
// turns "%%" back into "%". The same for the single quotes of the sh command lines. The input is
// the arguments, separated by NUL bytes.
#include "shell/Quoting.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <glib.h>

#include <cstdint>
#include <cstdlib>

namespace {

// The launcher's field codes: after splitting, "%%" is a "%"; the quoting doubled every one.
QByteArray undoublePercentSigns(const char* arg)
{
    QByteArray out;
    for (const char* p = arg; *p; ++p) {
        if (*p == '%') {
            if (p[1] != '%')
                std::abort(); // a lone "%" would be read as a field code
            ++p;
        }
        out += *p;
    }
    return out;
}

// g_shell_parse_argv of the text: nothing when it refuses it.
QList<QByteArray> shellSplit(const QByteArray& text)
{
    QList<QByteArray> out;
    int argc = 0;
    char** argv = nullptr;
    if (!g_shell_parse_argv(text.constData(), &argc, &argv, nullptr))
        return out;
    for (int i = 0; i < argc; ++i)
        out << QByteArray(argv[i]);
    g_strfreev(argv);
    return out;
}

void checkExecLine(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& a : arguments)
        quoted << bw::quoteExecArgument(a);
    const QByteArray file
        = "[Desktop Entry]\nExec=" + bw::escapeKeyFileValue(quoted.join(QLatin1Char(' '))).toUtf8() + "\nName=x\n";

    GKeyFile* keys = g_key_file_new();
    if (!g_key_file_load_from_data(keys, file.constData(), gsize(file.size()), G_KEY_FILE_NONE, nullptr))
        std::abort();
    gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    if (!exec)
        std::abort();
    const QList<QByteArray> split = shellSplit(QByteArray(exec));
    g_free(exec);
    g_key_file_free(keys);

    if (split.size() != arguments.size())
        std::abort();
    for (qsizetype i = 0; i < split.size(); ++i)
        if (undoublePercentSigns(split[i].constData()) != arguments[i].toUtf8())
            std::abort();
}

void checkSingleQuote(const QString& text)
{
    const QList<QByteArray> split = shellSplit(bw::shellSingleQuote(text).toUtf8());
    if (split.size() != 1 || split[0] != text.toUtf8())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList arguments;
    for (const QByteArray& part : bytes.split('\0'))
        arguments << QString::fromUtf8(part);
    for (const QString& a : arguments)
        checkSingleQuote(a);
    checkExecLine(arguments);
    return 0;
}
