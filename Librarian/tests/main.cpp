/*
 * Runs the Google tests, or the crash trial writer when called with exactly its flag and one
 * argument.
 */
#include "Librarian/tests/CrashTrialWriter.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], kCrashWriterFlag) == 0)
        return runCrashTrialWriter(argv[2]);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
