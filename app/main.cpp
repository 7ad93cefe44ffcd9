#include <QCoreApplication>
#include <QTextStream>

// The program entry grows with the application shell; for now it reports what
// is built so that the run command has something to start.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "QM25: core runtime built (qm25_core); the application shell is not built yet.\n";
    return 0;
}
