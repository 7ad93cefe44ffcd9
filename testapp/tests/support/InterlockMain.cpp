// main() of every test application test executable: the safety interlock
// runs before any test (also for --gtest_list_tests).
#include "Interlock.h"

int main(int argc, char** argv)
{
    return qm25ta::RunInterlocked(argc, argv);
}
