#include "QtPrompter.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>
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

// While a box asks, the pointer is an arrow, also when a long operation shows the hourglass (an
// import asks about the file's dates half way); the hourglass comes back with the answer.
class ArrowWhileAsking {
public:
    ArrowWhileAsking()
        : m_overridden(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_overridden)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileAsking()
    {
        if (m_overridden)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowWhileAsking(const ArrowWhileAsking&) = delete;
    ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

private:
    bool m_overridden;
};

QPointer<QWidget>& lastActiveWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// Remembers the program's last active window, for the boxes shown while none is active.
void trackActiveWindow()
{
    static bool tracking = false;
    if (tracking || !qApp)
        return;
    tracking = true;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focused) {
        if (!focused)
            return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->windowHandle() == focused && window->windowType() != Qt::Popup
                && window->windowType() != Qt::ToolTip) {
                lastActiveWindow() = window;
                return;
            }
        }
    });
}

// The window a box belongs to and is centred on: the active one or, when none is (the program
// that an Open started took the focus, say), the one that was active last.
QWidget* ownerWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* last = lastActiveWindow();
    return last && last->isVisible() ? last : nullptr;
}

QRect availableArea(const QWidget* owner)
{
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The width that a window manager's title bar needs for the title and, beside it, the window's
// icon and its buttons; the title bar's own face is not known to the program, so it is taken to
// be the box's face in bold.
int titleBarWidth(const QWidget& dialog, const QString& title)
{
    QFont face = dialog.font();
    face.setBold(true);
    const QFontMetrics metrics(face);
    const int button = metrics.height() + 12;
    return metrics.horizontalAdvance(title) + 4 * button + 24;
}

// The last paragraph of a box's text, when it is a short one after an empty line: the question
// that the buttons answer ("Do you want to modify this description?"). Empty when there is none.
QString closingQuestion(const QString& text)
{
    const qsizetype at = text.lastIndexOf(QLatin1String("\n\n"));
    if (at < 0)
        return QString();
    const QString last = text.mid(at + 2);
    return last.size() <= 200 && !last.contains(QLatin1Char('\n')) && !last.trimmed().isEmpty() ? last : QString();
}

// A long description makes the box's text taller than the screen, which would push the question
// and the buttons off it: such a text scrolls inside the box instead, and its closing question
// stays below it, in view with the buttons.
void keepTextWithinScreen(QMessageBox& box, const QRect& area)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid)
        return;
    const int textWidth = qMin(label->sizeHint().width(), qMax(area.width() / 2, 200));
    label->setWordWrap(true);
    const int textHeight = label->heightForWidth(textWidth);
    // The buttons, the icon's row, the margins and a window manager's frame take the rest.
    const int room = qMax(area.height() - 12 * box.fontMetrics().height(), 5 * box.fontMetrics().height());
    if (textHeight <= room && label->sizeHint().width() <= area.width() * 3 / 4)
        return;
    const int index = grid->indexOf(label);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(label);
    const QString question = closingQuestion(label->text());
    if (!question.isEmpty())
        label->setText(label->text().left(label->text().size() - question.size() - 2));
    auto* scroller = new QScrollArea(&box);
    scroller->setObjectName(QStringLiteral("textScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    scroller->setWidget(label);
    const int bar = scroller->verticalScrollBar()->sizeHint().width();
    const int questionHeight = question.isEmpty() ? 0 : 3 * box.fontMetrics().height();
    scroller->setFixedSize(textWidth + bar + 4, qMin(textHeight + 4, room - questionHeight));
    if (question.isEmpty()) {
        grid->addWidget(scroller, row, column, rowSpan, columnSpan);
        return;
    }
    auto* stack = new QVBoxLayout;
    stack->addWidget(scroller);
    auto* asked = new QLabel(question, &box);
    asked->setObjectName(QStringLiteral("questionLabel"));
    asked->setTextFormat(Qt::PlainText);
    asked->setWordWrap(true);
    stack->addWidget(asked);
    grid->addLayout(stack, row, column, rowSpan, columnSpan);
}

// Ctrl+Enter in a multi-line box accepts it, as OK does; Enter alone breaks the line.
class AcceptOnCtrlEnter final : public QObject {
public:
    explicit AcceptOnCtrlEnter(QDialog& dialog)
        : QObject(&dialog)
        , m_dialog(dialog)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            m_dialog.accept();
            return true;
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
    trackActiveWindow();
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
    QWidget* owner = ownerWindow();
    QMessageBox box(owner);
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
        // Qt keeps a spacer where the icon would be: the text then stood behind an empty column.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            for (int i = 0; i < grid->count(); ++i) {
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(i, &row, &column, &rows, &columns);
                if (grid->itemAt(i)->spacerItem() && row == 0 && column == 0) {
                    delete grid->takeAt(i);
                    break;
                }
            }
            // The width a long title asks for goes to the text's column, not to the empty one.
            grid->setColumnStretch(0, 0);
            grid->setColumnStretch(1, 1);
        }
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

    keepTextWithinScreen(box, availableArea(owner));
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int titleWidth = qMin(titleBarWidth(box, box.windowTitle()), availableArea(owner).width());
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
            grid->columnCount());
    }
    closeWhenShownIfFirst(box);
    {
        ArrowWhileAsking arrow;
        box.exec();
    }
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
    QWidget* owner = ownerWindow();
    QInputDialog dialog(owner);
    dialog.setWindowTitle(shownTitle(title));
    dialog.setLabelText(shownText(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    // A text that holds line breaks is edited as lines, not squeezed into one.
    const bool lines = defaultText.contains(QLatin1Char('\n')) || defaultText.contains(QLatin1Char('\r'));
    const bool crlf = defaultText.contains(QLatin1String("\r\n"));
    if (lines) {
        dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
        QString shown = defaultText;
        dialog.setTextValue(
            shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        if (auto* edit = dialog.findChild<QPlainTextEdit*>())
            edit->installEventFilter(new AcceptOnCtrlEnter(dialog));
    } else {
        dialog.setTextValue(defaultText);
    }
    const QRect area = availableArea(owner);
    const int width = std::max({dialog.sizeHint().width(), 420, titleBarWidth(dialog, dialog.windowTitle())});
    const int height
        = lines ? std::max(dialog.sizeHint().height(), 14 * dialog.fontMetrics().height()) : dialog.sizeHint().height();
    dialog.resize(qMin(width, area.width()), qMin(height, area.height() * 3 / 4));
    closeWhenShownIfFirst(dialog);
    ArrowWhileAsking arrow;
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    QString text = dialog.textValue();
    // The lines come back with the breaks the text had.
    if (crlf)
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

} // namespace bw
