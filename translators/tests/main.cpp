#include <QCoreApplication>

#include <gmock/gmock.h>

// Tests run on the Qt main thread, which the state map treats as its idle thread.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
