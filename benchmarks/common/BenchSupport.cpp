#include "benchmarks/common/BenchSupport.h"

#include <QByteArray>
#include <QCoreApplication>

namespace bench {

void ensureApplication(const char* name)
{
    // The application keeps argc and argv for its lifetime, which is the program's.
    static int argc = 1;
    static char programName[64];
    static char* argv[] = {programName, nullptr};
    if (!QCoreApplication::instance()) {
        qstrncpy(programName, name, sizeof(programName));
        new QCoreApplication(argc, argv);
    }
}

} // namespace bench
