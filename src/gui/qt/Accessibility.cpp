#include "Accessibility.h"

#include "widgets/ListHeader.h"
#include "widgets/PictureBox.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace bw {

namespace {

constexpr const char* BusyProperty = "bwBusy";

bool waitCursorShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window)
        : QAccessibleWidget(window, QAccessible::Window)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = widget()->property(BusyProperty).toBool() || (widget()->isActiveWindow() && waitCursorShown());
        return s;
    }
};

class PictureButtonAccessible final : public QAccessibleWidget {
public:
    explicit PictureButtonAccessible(PictureBox* picture)
        : QAccessibleWidget(picture, QAccessible::Button)
    {
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // As Space on the focused picture does: the first button, at its lower left corner.
        auto* picture = static_cast<PictureBox*>(widget());
        emit picture->MouseDown(1, 0, 0, picture->height());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

class StatusLineAccessible final : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StatusBar)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // A line cut to the window's width carries its whole text as tooltip.
        const auto* label = static_cast<QLabel*>(widget());
        if (t == QAccessible::Name)
            return label->toolTip().isEmpty() ? label->text() : label->toolTip();
        return QAccessibleWidget::text(t);
    }
};

// A drop-down list that a screen reader names by its label: Qt's own names it by its value (the
// chosen entry), which then reads as if it were the question.
class LabelledComboAccessible final : public QAccessibleWidget {
public:
    explicit LabelledComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        auto* combo = static_cast<QComboBox*>(widget());
        if (t == QAccessible::Name)
            return combo->accessibleName();
        if (t == QAccessible::Value || t == QAccessible::Description)
            return combo->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction())
            static_cast<QComboBox*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// One section of a list's header, as the tree's own header cells read (a column header named by
// its title, described by its sort state), with the Press action that a click on it is. Lives as
// long as the header's interface, which makes and registers it.
class HeaderSectionAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    HeaderSectionAccessible(ListHeader* header, int logicalIndex)
        : m_header(header)
        , m_section(logicalIndex)
    {
    }
    bool isValid() const override { return m_header && m_section < m_header->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_header ? m_header->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_header); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || !m_header->model())
            return QString();
        const int role = t == QAccessible::Name ? int(Qt::DisplayRole)
            : t == QAccessible::Description     ? int(Qt::AccessibleDescriptionRole)
                                                : -1;
        return role < 0 ? QString() : m_header->model()->headerData(m_section, Qt::Horizontal, role).toString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid() || !m_header->isVisible() || m_header->isSectionHidden(m_section))
            return QRect();
        const QRect local(m_header->sectionViewportPosition(m_section), 0, m_header->sectionSize(m_section),
            m_header->viewport()->height());
        return QRect(m_header->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.focusable = true;
        s.focused = m_header->hasFocus() && m_header->currentSection() == m_section;
        s.invisible = !m_header->isVisible() || m_header->isSectionHidden(m_section);
        s.disabled = !m_header->isEnabled();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (isValid() && m_header->sectionsClickable())
            names << pressAction();
        names << setFocusAction();
        return names;
    }
    void doAction(const QString& action) override
    {
        if (!isValid())
            return;
        if (action == pressAction())
            m_header->activateSection(m_section);
        else if (action == setFocusAction()) {
            m_header->setCurrentSection(m_section);
            m_header->setFocus(Qt::OtherFocusReason);
        }
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        return action == pressAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    QPointer<ListHeader> m_header;
    int m_section;
};

// A list's header: a row of column headers in their shown order, whose current one has the focus
// while the header has it. Qt's own reads the header as a scroll area with no sections in it.
class HeaderAccessible final : public QAccessibleWidget {
public:
    explicit HeaderAccessible(ListHeader* header)
        : QAccessibleWidget(header, QAccessible::Row)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && header()->accessibleName().isEmpty())
            return QStringLiteral("Column headers");
        return QAccessibleWidget::text(t);
    }
    ~HeaderAccessible() override
    {
        for (QAccessible::Id id : m_sections)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return header()->count(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= header()->count())
            return nullptr;
        const int logical = header()->logicalIndex(index);
        if (size_t(logical) >= m_sections.size())
            m_sections.resize(size_t(logical) + 1, 0);
        QAccessible::Id& id = m_sections[size_t(logical)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new HeaderSectionAccessible(header(), logical));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (size_t logical = 0; logical < m_sections.size(); ++logical)
            if (m_sections[logical] && QAccessible::accessibleInterface(m_sections[logical]) == child)
                return header()->visualIndex(int(logical));
        return -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        return header()->hasFocus() && header()->currentSection() >= 0
            ? child(header()->visualIndex(header()->currentSection()))
            : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = header()->viewport()->mapFromGlobal(QPoint(x, y));
        const int logical = header()->viewport()->rect().contains(at) ? header()->logicalIndexAt(at) : -1;
        return logical < 0 ? nullptr : child(header()->visualIndex(logical));
    }

private:
    ListHeader* header() const { return static_cast<ListHeader*>(widget()); }
    mutable std::vector<QAccessible::Id> m_sections;
};

// An entry of a menu, read as Qt reads it, but whose Press runs the entry once the screen reader's
// call has returned: an entry that opens a modal box (Import, About) would otherwise hold the
// reader's call until the box is closed, and the reader gives up on the program meanwhile. Keys
// and clicks run entries as before.
class MenuEntryAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuEntryAccessible(QAction* action)
        : m_action(action)
    {
    }
    bool isValid() const override { return m_action && owner(); }
    QObject* object() const override { return m_action; }
    QWindow* window() const override
    {
        QWidget* menu = owner();
        return menu ? menu->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
    int childCount() const override { return m_action && m_action->menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && childCount() == 1 ? QAccessible::queryAccessibleInterface(m_action->menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && childCount() == 1 && child->object() == m_action->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* submenu = child(0);
        return submenu && submenu->rect().contains(x, y) ? submenu : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!m_action)
            return QString();
        if (t == QAccessible::Name)
            return withoutMnemonic(m_action->text());
        if (t == QAccessible::Accelerator) {
            if (!m_action->shortcut().isEmpty())
                return m_action->shortcut().toString();
            const qsizetype amp = mnemonicAt(m_action->text());
            return amp < 0 ? QString()
                           : QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + m_action->text().at(amp + 1);
        }
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        QWidget* menu = owner();
        QRect at;
        if (auto* popup = qobject_cast<QMenu*>(menu))
            at = popup->actionGeometry(m_action);
        else if (auto* bar = qobject_cast<QMenuBar*>(menu))
            at = bar->actionGeometry(m_action);
        return at.isNull() ? at : at.translated(menu->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override
    {
        return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        QWidget* menu = owner();
        if (!m_action || !menu)
            return s;
        s.invisible = !menu->isVisible() || !m_action->isVisible();
        if (auto* popup = qobject_cast<QMenu*>(menu))
            s.focused = popup->activeAction() == m_action;
        else if (auto* bar = qobject_cast<QMenuBar*>(menu))
            s.focused = bar->activeAction() == m_action;
        s.hotTracked = menu->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, menu) != 0;
        s.disabled = m_action->isSeparator() || !m_action->isEnabled();
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        if (!m_action || m_action->isSeparator())
            return {};
        return {m_action->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& action) override
    {
        if (!m_action || !m_action->isEnabled())
            return;
        if (action == pressAction() && !m_action->menu()) {
            // As a click does: the menu closes, then the entry runs.
            QAction* entry = m_action;
            QTimer::singleShot(0, entry, [entry, menu = QPointer<QWidget>(owner())] {
                if (auto* popup = qobject_cast<QMenu*>(menu.data()); popup && popup->isVisible())
                    popup->hide();
                if (entry->isEnabled())
                    entry->trigger();
            });
        } else if (action == showMenuAction() && m_action->menu()) {
            if (m_action->menu()->isVisible())
                m_action->menu()->hide();
            else if (auto* popup = qobject_cast<QMenu*>(owner()))
                popup->setActiveAction(m_action);
            else if (auto* bar = qobject_cast<QMenuBar*>(owner()))
                bar->setActiveAction(m_action);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Whether Qt would read the action as a menu's entry: it is in a menu or a menu bar.
    static bool isMenuEntry(QAction* action) { return ownerOf(action) != nullptr; }

private:
    static QWidget* ownerOf(QAction* action)
    {
        // An entry in more than one menu is read in the one on screen.
        QWidget* first = nullptr;
        for (QObject* object : action->associatedObjects()) {
            auto* menu = qobject_cast<QWidget*>(object);
            if (!qobject_cast<QMenu*>(object) && !qobject_cast<QMenuBar*>(object))
                continue;
            if (menu->isVisible())
                return menu;
            if (!first)
                first = menu;
        }
        return first;
    }
    QWidget* owner() const { return m_action ? ownerOf(m_action) : nullptr; }
    // Where the mnemonic's "&" stands, or -1 ("&&" is an ampersand).
    static qsizetype mnemonicAt(const QString& text)
    {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text.at(i) != QLatin1Char('&'))
                continue;
            if (text.at(i + 1) != QLatin1Char('&'))
                return i;
            ++i;
        }
        return -1;
    }
    static QString withoutMnemonic(QString text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('&'))
                text.remove(i, 1); // the character after it stays, even a second "&"
        }
        return text;
    }

    QPointer<QAction> m_action;
};

bool isOurWindow(const QString& key)
{
    return key == QLatin1String("bw::frmFind") || key == QLatin1String("bw::frmFindFiles")
        || key == QLatin1String("bw::frmMissingFiles");
}

QAccessibleInterface* accessibleFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("QAction") && object && MenuEntryAccessible::isMenuEntry(static_cast<QAction*>(object)))
        return new MenuEntryAccessible(static_cast<QAction*>(object));
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (isOurWindow(key) && widget->isWindow())
        return new WindowAccessible(widget);
    if (key == QLatin1String("bw::ListHeader"))
        return new HeaderAccessible(static_cast<ListHeader*>(widget));
    if (key == QLatin1String("bw::PictureBox"))
        return new PictureButtonAccessible(static_cast<PictureBox*>(widget));
    if (key == QLatin1String("QComboBox") && !static_cast<QComboBox*>(widget)->isEditable()
        && !widget->accessibleName().isEmpty())
        return new LabelledComboAccessible(static_cast<QComboBox*>(widget));
    if (key == QLatin1String("QLabel") && object->objectName() == QLatin1String("lblProgress"))
        return new StatusLineAccessible(static_cast<QLabel*>(widget));
    return nullptr;
}

} // namespace

void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(accessibleFactory);
}

void announceNameChange(QObject* object)
{
    QAccessibleEvent event(object, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void setWindowBusy(QWidget* window, bool busy)
{
    if (!window || window->property(BusyProperty).toBool() == busy)
        return;
    window->setProperty(BusyProperty, busy);
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(window, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace bw
