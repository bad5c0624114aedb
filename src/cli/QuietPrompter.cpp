#include "QuietPrompter.h"

#include <cstdio>

namespace bw::cli {

namespace {

// The answer of a box's default button.
int defaultAnswer(int flags)
{
    using P = Prompter;
    const int defaultButton = (flags & P::DefaultMask) == P::DefaultButton2 ? 2
        : (flags & P::DefaultMask) == P::DefaultButton3                     ? 3
                                                                            : 1;
    switch (flags & P::ButtonMask) {
    case P::OkCancel:
        return defaultButton == 2 ? P::Cancel : P::Ok;
    case P::YesNoCancel:
        return defaultButton == 3 ? P::Cancel : defaultButton == 2 ? P::No : P::Yes;
    case P::YesNo:
        return defaultButton == 2 ? P::No : P::Yes;
    default:
        return P::Ok;
    }
}

const char* answerName(int answer)
{
    switch (answer) {
    case Prompter::Yes:
        return "Yes";
    case Prompter::No:
        return "No";
    case Prompter::Cancel:
        return "Cancel";
    default:
        return "OK";
    }
}

} // namespace

int QuietPrompter::msgBox(const QString& text, int flags, const QString& title)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\r"), QLatin1String(" ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const int answer = defaultAnswer(flags);
    // A box with a choice says which answer blurb took, since nobody was there to give one.
    const bool choice = (flags & ButtonMask) != OkOnly;
    std::fprintf(stderr, "blurb: %s: %s%s%s\n", qUtf8Printable(title.isEmpty() ? applicationTitle() : title),
        qUtf8Printable(shown), choice ? " blurb answers " : "", choice ? answerName(answer) : "");
    return answer;
}

QString QuietPrompter::inputBox(const QString&, const QString&, const QString&)
{
    return QString();
}

} // namespace bw::cli
