#include "Accessibility.h"

#include "widgets/PictureBox.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QVariant>
#include <QWidget>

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

bool isOurWindow(const QString& key)
{
    return key == QLatin1String("bw::frmFind") || key == QLatin1String("bw::frmFindFiles")
        || key == QLatin1String("bw::frmMissingFiles");
}

QAccessibleInterface* accessibleFactory(const QString& key, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (isOurWindow(key) && widget->isWindow())
        return new WindowAccessible(widget);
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
