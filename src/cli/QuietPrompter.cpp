#include "QuietPrompter.h"

#include <cstdio>

namespace bw::cli {

int QuietPrompter::msgBox(const QString& text, int flags, const QString& title)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\r"), QLatin1String(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(
        stderr, "blurb: %s: %s\n", qUtf8Printable(title.isEmpty() ? applicationTitle() : title), qUtf8Printable(shown));
    const int buttons = flags & ButtonMask;
    const int defaultButton = (flags & DefaultMask) == DefaultButton2 ? 2
        : (flags & DefaultMask) == DefaultButton3                     ? 3
                                                                      : 1;
    switch (buttons) {
    case OkCancel:
        return defaultButton == 2 ? Cancel : Ok;
    case YesNoCancel:
        return defaultButton == 3 ? Cancel : defaultButton == 2 ? No : Yes;
    case YesNo:
        return defaultButton == 2 ? No : Yes;
    default:
        return Ok;
    }
}

QString QuietPrompter::inputBox(const QString&, const QString&, const QString&)
{
    return QString();
}

} // namespace bw::cli
