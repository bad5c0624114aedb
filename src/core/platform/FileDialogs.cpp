#include "FileDialogs.h"

#include <QList>

#include <cstdio>
#include <cstdlib>

namespace bw {

namespace {

class NoFileDialogs final : public FileDialogs {
public:
    bool getSaveFileName(OpenFileName&) override { missing(); }
    bool getOpenFileName(OpenFileName&) override { missing(); }
    int commDlgExtendedError() override { missing(); }
    QString getExistingFolder(const QString&, QObject*) override { missing(); }

private:
    [[noreturn]] static void missing()
    {
        std::fputs("blurbwise: no file dialogs installed\n", stderr);
        std::abort();
    }
};

} // namespace

template <> FileDialogs& Seam<FileDialogs>::fallback()
{
    static NoFileDialogs none;
    return none;
}

QString pathInFileBuffer(const OpenFileName& dialog)
{
    const qsizetype end = dialog.file.indexOf(QChar(u'\0'));
    return end < 0 ? dialog.file : dialog.file.left(end);
}

int requiredFileBufferSize(const OpenFileName& dialog)
{
    if (dialog.file.size() < 2)
        return 0;
    return (dialog.file[0].unicode() & 0xFF) | ((dialog.file[1].unicode() & 0xFF) << 8);
}

void setRequiredFileBufferSize(OpenFileName& dialog, int size)
{
    if (dialog.file.size() < 2)
        dialog.file.resize(2);
    dialog.file[0] = QChar(size & 0xFF);
    dialog.file[1] = QChar((size >> 8) & 0xFF);
}

QList<FileFilter> fileFilters(const OpenFileName& dialog)
{
    QList<FileFilter> filters;
    const QStringList parts = dialog.filter.split(QChar(u'\0'));
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2)
        filters.append({parts[i], parts[i + 1]});
    return filters;
}

} // namespace bw
