// Writes the application entry that a start in the browse mode writes for PROGRAM, so that an
// install puts exactly that file into share/applications: the program's first start then finds it
// as it would have written it, and an install and a register never disagree about its content.
//
// Usage: make_desktop_entry PROGRAM OUTPUT_FILE
#include "AppError.h"
#include "shell/DesktopFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: make_desktop_entry PROGRAM OUTPUT_FILE\n", stderr);
        return 2;
    }
    const QString entryName = QStringLiteral("/applications/%1.desktop").arg(QLatin1String(bw::DesktopId));
    std::vector<bw::DesktopFile> files;
    try {
        files = bw::desktopFiles(arguments[1]);
    } catch (const bw::AppError& e) {
        std::fprintf(stderr, "make_desktop_entry: %s\n", qPrintable(e.text));
        return 1;
    }
    for (const bw::DesktopFile& file : files) {
        if (!file.path.endsWith(entryName))
            continue;
        QSaveFile out(arguments[2]);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.content) != file.content.size() || !out.commit()) {
            std::fprintf(stderr, "make_desktop_entry: cannot write %s: %s\n", qPrintable(arguments[2]),
                qPrintable(out.errorString()));
            return 1;
        }
        return 0;
    }
    std::fputs("make_desktop_entry: the register writes no application entry\n", stderr);
    return 1;
}
