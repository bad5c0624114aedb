// bench_bare_dialog TITLE LABEL: the least a Qt program does to ask for one line of text, a
// QApplication and QInputDialog::getText, and nothing else. bench/run starts it under
// bench_mapwait beside the describe mode: the peer that any Qt program's start is held to.
// Prints the text typed, if any.
#include <QApplication>
#include <QInputDialog>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_bare_dialog TITLE LABEL\n");
        return 2;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(
        nullptr, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), QLineEdit::Normal, QString(), &ok);
    if (ok)
        std::printf("%s\n", text.toLocal8Bit().constData());
    return ok ? 0 : 1;
}
