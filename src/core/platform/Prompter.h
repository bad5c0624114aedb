#pragma once

#include "Seam.h"

#include <QString>

namespace bw {

// Message boxes and input boxes. The flags and answers are the classic message-box values, so that
// every box of the program can be written down, and tested, as the numbers it is shown with.
class Prompter : public Seam<Prompter> {
public:
    enum Flags : int {
        OkOnly = 0,
        OkCancel = 1,
        YesNoCancel = 3,
        YesNo = 4,
        ButtonMask = 0x0F,
        IconStop = 0x10,
        IconQuestion = 0x20,
        IconExclamation = 0x30,
        IconInformation = 0x40,
        IconMask = 0xF0,
        DefaultButton2 = 0x100,
        DefaultButton3 = 0x200,
        DefaultMask = 0xF00,
    };
    enum Answer : int { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

    virtual ~Prompter() = default;
    // Shows text (whose "\r" are line breaks) and returns the answer. Closing the box gives Cancel
    // where there is a Cancel button, otherwise No for Yes+No, otherwise OK. An empty title means
    // the application title.
    virtual int msgBox(const QString& text, int flags, const QString& title) = 0;
    // Returns the typed text; an empty text both for Cancel and for OK on an empty box.
    virtual QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) = 0;
};

// The program installs the Qt prompter at start; tests install a scripted one. The fallback stops
// the program with a message: a box shown before one is installed is a programming error.
template <> Prompter& Seam<Prompter>::fallback();

// The application title, shown by every box that names none.
QString applicationTitle();

} // namespace bw
