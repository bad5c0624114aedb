#include "QtPrompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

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

// Rejects the dialog once its window is first exposed, that is mapped and ready to paint.
class RejectWhenExposed final : public QObject {
public:
    explicit RejectWhenExposed(QDialog& dialog)
        : QObject(&dialog)
        , m_dialog(dialog)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(&m_dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QDialog& m_dialog;
};

} // namespace

QtPrompter::QtPrompter()
    : m_closeFirstDialog(qEnvironmentVariableIntValue("BLURBWISE_BENCH_CLOSE_FIRST_DIALOG") == 1)
{
}

void QtPrompter::closeWhenShownIfFirst(QDialog& dialog)
{
    if (!m_closeFirstDialog)
        return;
    m_closeFirstDialog = false;
    dialog.winId(); // makes the window handle, so that its first expose can be watched
    dialog.windowHandle()->installEventFilter(new RejectWhenExposed(dialog));
}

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

    closeWhenShownIfFirst(box);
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
    closeWhenShownIfFirst(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.textValue();
}

} // namespace bw
