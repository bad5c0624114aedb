// register_entries PROGRAM: writes the desktop's entries for PROGRAM as its start in the browse
// mode does (RegisterShellVerbs), under the XDG folders of the environment; for the tests that run
// real file managers on them.
#include "shell/ShellVerbs.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: register_entries PROGRAM\n", stderr);
        return 2;
    }
    bw::RegisterShellVerbs(QString::fromLocal8Bit(argv[1]));
    return 0;
}
