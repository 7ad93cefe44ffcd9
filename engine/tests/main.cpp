#include <core/refcount/GarbageCollection.h>

#include <QCoreApplication>

#include <gmock/gmock.h>

// The collector runs as in the player, so that releases made on a simulated audio
// thread end on its thread.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    vey::GarbageCollection collector;
    collector.start();
    const int result = RUN_ALL_TESTS();
    collector.shutdown();
    return result;
}
