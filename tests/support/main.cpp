#include <gtest/gtest.h>

#include <QApplication>

// Qt tests need one application object for the whole run; unit and widget
// tests draw offscreen unless a test program asks for a real display.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
