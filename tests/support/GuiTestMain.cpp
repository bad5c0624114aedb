// The main() of the window and end-to-end test programs: the home folders point into a temporary
// folder, and windows go to the offscreen platform unless another one is asked for.
#include "TestHome.h"
#include "qt/Accessibility.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!bw::test::pointHomeInto(home))
        return 2;
    QApplication app(argc, argv);
    bw::installAccessibility();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
