#include <QCoreApplication>

#include <gmock/gmock.h>

// Read by LeakSanitizer in the sanitizer builds. ThreadWeaver gives each job added to a
// collection an execution wrapper that it frees only when the collection runs; the tests
// destroy collections they never run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:ThreadWeaver::Collection::addJob\n";
}

// Tests run on the Qt main thread, which the state map treats as its idle thread and the job
// controller as its own.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
