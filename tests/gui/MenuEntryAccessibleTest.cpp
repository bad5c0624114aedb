// Menu entries as a screen reader reads and presses them (the program's accessibility layer is
// installed by the test program's main).
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QAccessibleInterface* entryOf(QMenu& menu, QAction* action)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&menu);
    const int index = int(menu.actions().indexOf(action));
    return face && index >= 0 ? face->child(index) : nullptr;
}

class MenuEntryAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_runs = 0;
        m_boxShown = false;
        m_menuShownWhenRun = true;
        m_menu = std::make_unique<QMenu>(QStringLiteral("Options"));
        m_about = m_menu->addAction(QStringLiteral("&About"));
        // The entry opens a modal box, which closes itself once it is up.
        QObject::connect(m_about, &QAction::triggered, [this] {
            m_menuShownWhenRun = m_menu->isVisible();
            QDialog box;
            QTimer::singleShot(0, &box, [&] {
                m_boxShown = box.isVisible();
                box.accept();
            });
            box.exec();
            ++m_runs;
        });
    }
    void popUp()
    {
        m_menu->popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_menu->isVisible(); }));
    }

    std::unique_ptr<QMenu> m_menu;
    QAction* m_about = nullptr;
    bool m_menuShownWhenRun = true;
    bool m_boxShown = false;
    int m_runs = 0;
};

// A Press on an entry that opens a modal box ran the box inside the screen reader's call, which
// then waited for the box to close. The call now returns first; the menu closes, as after a
// click, and then the entry runs once.
TEST_F(MenuEntryAccessibleTest, PressReturnsBeforeTheEntryRunsItsBox)
{
    popUp();
    QAccessibleInterface* entry = entryOf(*m_menu, m_about);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->actionInterface(), nullptr);
    ASSERT_EQ(entry->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(m_runs, 0) << "the entry ran inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_runs == 1; }, 5000));
    EXPECT_TRUE(m_boxShown);
    EXPECT_FALSE(m_menuShownWhenRun);
    QTest::qWait(50);
    EXPECT_EQ(m_runs, 1);
}

// An entry disabled before its turn, or gone, does not run; nor does a disabled one pressed.
TEST_F(MenuEntryAccessibleTest, AnEntryDisabledOrGoneBeforeItsTurnDoesNotRun)
{
    struct Case {
        const char* name;
        bool disableBeforePress;
        bool disableAfterPress;
        bool deleteAfterPress;
    };
    for (const Case& c : {Case{"disabled, then pressed", true, false, false},
             Case{"pressed, then disabled", false, true, false}, Case{"pressed, then removed", false, false, true}}) {
        SetUp();
        popUp();
        QAccessibleInterface* entry = entryOf(*m_menu, m_about);
        ASSERT_NE(entry, nullptr) << c.name;
        m_about->setEnabled(!c.disableBeforePress);
        entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        if (c.disableAfterPress)
            m_about->setEnabled(false);
        if (c.deleteAfterPress)
            delete m_about;
        QTest::qWait(100);
        EXPECT_EQ(m_runs, 0) << c.name;
    }
}

// What a screen reader reads of the entries: their names without the mnemonic's "&", their keys,
// separators, states, and a submenu's entry that shows it instead of pressing.
TEST_F(MenuEntryAccessibleTest, EntriesReadAsMenuItems)
{
    QAction* both = m_menu->addAction(QStringLiteral("Fish && &Chips"));
    QAction* keyed = m_menu->addAction(QStringLiteral("&Delete"));
    keyed->setShortcut(QKeySequence(Qt::Key_Delete));
    QAction* dash = m_menu->addSeparator();
    QAction* check = m_menu->addAction(QStringLiteral("Sync"));
    check->setCheckable(true);
    check->setChecked(true);
    QAction* off = m_menu->addAction(QStringLiteral("Compact"));
    off->setEnabled(false);
    QMenu* sub = m_menu->addMenu(QStringLiteral("More"));
    sub->addAction(QStringLiteral("Readme"));
    popUp();

    struct Case {
        const char* name;
        QAction* action;
        QString text;
        QString keys;
        QAccessible::Role role;
        QStringList actions;
    };
    const QString press = QAccessibleActionInterface::pressAction();
    const std::vector<Case> cases = {
        {"mnemonic", m_about, "About", "Alt+A", QAccessible::MenuItem, {press}},
        {"an ampersand and a mnemonic", both, "Fish & Chips", "Alt+C", QAccessible::MenuItem, {press}},
        {"a shortcut", keyed, "Delete", "Del", QAccessible::MenuItem, {press}},
        {"separator", dash, "", "", QAccessible::Separator, {}},
        {"checked", check, "Sync", "", QAccessible::MenuItem, {press}},
        {"disabled", off, "Compact", "", QAccessible::MenuItem, {press}},
        {"submenu", sub->menuAction(), "More", "", QAccessible::MenuItem,
            {QAccessibleActionInterface::showMenuAction()}},
    };
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(m_menu.get());
    ASSERT_NE(menu, nullptr);
    for (const Case& c : cases) {
        QAccessibleInterface* entry = entryOf(*m_menu, c.action);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->text(QAccessible::Name), c.text) << c.name;
        EXPECT_EQ(entry->text(QAccessible::Accelerator), c.keys) << c.name;
        EXPECT_EQ(entry->role(), c.role) << c.name;
        EXPECT_EQ(entry->actionInterface()->actionNames(), c.actions) << c.name;
        EXPECT_EQ(entry->parent(), menu) << c.name;
        EXPECT_EQ(menu->indexOfChild(entry), m_menu->actions().indexOf(c.action)) << c.name;
        EXPECT_EQ(entry->rect().topLeft(), m_menu->mapToGlobal(m_menu->actionGeometry(c.action).topLeft())) << c.name;
        EXPECT_FALSE(entry->state().invisible) << c.name;
    }
    EXPECT_TRUE(entryOf(*m_menu, check)->state().checkable);
    EXPECT_TRUE(entryOf(*m_menu, check)->state().checked);
    EXPECT_TRUE(entryOf(*m_menu, off)->state().disabled);
    EXPECT_TRUE(entryOf(*m_menu, dash)->state().disabled);
    EXPECT_FALSE(entryOf(*m_menu, m_about)->state().disabled);

    QAccessibleInterface* more = entryOf(*m_menu, sub->menuAction());
    ASSERT_EQ(more->childCount(), 1);
    EXPECT_EQ(more->child(0)->object(), sub);
    more->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }, 5000));
    m_menu->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return entryOf(*m_menu, m_about)->state().invisible; }, 5000));
}

} // namespace
