// main() of every test application test executable: the safety interlock
// runs before any test (also for --gtest_list_tests).
#include "tests/support/Interlock.h"

int main(int argc, char** argv)
{
    return qm25ta::RunInterlocked(argc, argv);
}
