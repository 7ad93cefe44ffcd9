#include <QCoreApplication>
#include <QEvent>

#include <gmock/gmock.h>

namespace {
// Tests drive the main thread's events by hand and never return to an event loop, so
// objects handed to deleteLater (streams a service let go) are freed here, after each test.
class DeferredDeleteFlush : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeferredDeleteFlush);
    return RUN_ALL_TESTS();
}
