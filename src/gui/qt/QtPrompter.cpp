#include "QtPrompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace bw {

namespace {

QString shownText(QString text)
{
    // The program's texts break lines with a lone "\r".
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString shownTitle(const QString& title)
{
    return title.isEmpty() ? applicationTitle() : title;
}

} // namespace

int QtPrompter::msgBox(const QString& text, int flags, const QString& title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(shownTitle(title));
    box.setText(shownText(text));
    box.setTextFormat(Qt::PlainText);
    switch (flags & IconMask) {
    case IconStop:
        box.setIcon(QMessageBox::Critical);
        break;
    case IconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case IconExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case IconInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
    }

    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (flags & ButtonMask) {
    case OkCancel:
        choices = {{QMessageBox::Ok, Ok}, {QMessageBox::Cancel, Cancel}};
        break;
    case YesNoCancel:
        choices = {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}, {QMessageBox::Cancel, Cancel}};
        break;
    case YesNo:
        choices = {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}};
        break;
    default:
        choices = {{QMessageBox::Ok, Ok}};
    }
    for (const Choice& c : choices)
        box.addButton(c.button);
    size_t defaultIndex = (flags & DefaultMask) == DefaultButton3 ? 2 : (flags & DefaultMask) == DefaultButton2 ? 1 : 0;
    if (defaultIndex >= choices.size())
        defaultIndex = 0;
    box.setDefaultButton(choices[defaultIndex].button);
    // Esc and the close button: Cancel where there is one, otherwise No for Yes+No, otherwise OK.
    QMessageBox::StandardButton escape = choices.front().button;
    for (const Choice& c : choices) {
        if (c.answer == Cancel || (c.answer == No && escape != QMessageBox::Cancel))
            escape = c.button;
    }
    box.setEscapeButton(escape);

    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const Choice& c : choices) {
        if (clicked == box.button(c.button))
            return c.answer;
    }
    for (const Choice& c : choices) {
        if (c.button == escape)
            return c.answer;
    }
    return Ok;
}

QString QtPrompter::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(shownTitle(title));
    dialog.setLabelText(shownText(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(defaultText);
    dialog.resize(qMax(dialog.sizeHint().width(), 420), dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.textValue();
}

} // namespace bw
