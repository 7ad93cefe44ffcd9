#pragma once

// Shared by the libFuzzer programs. Each one writes its seeds with our own writers when asked
// (QM25_FUZZ_WRITE_SEEDS names the folder), so the seeds follow the formats as they change.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qm25fuzz {

class Seeds
{
public:
    // The folder is emptied first: seeds of a writer's older version must not linger.
    explicit Seeds(const QString& folder) : m_folder(folder)
    {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    void add(const QByteArray& bytes)
    {
        QFile file(m_folder + QStringLiteral("/seed-%1").arg(m_count++, 3, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "Couldn't write a seed into %s\n", qPrintable(m_folder));
            std::exit(1);
        }
    }
    int count() const { return m_count; }

private:
    QString m_folder;
    int m_count = 0;
};

// Refusals are logged by design; millions of them would only slow the run.
inline void silenceMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// Call first in LLVMFuzzerInitialize: when seeds are asked for, writes them and ends the program.
template <class Write> void writeSeedsIfAsked(Write write)
{
    const QByteArray folder = qgetenv("QM25_FUZZ_WRITE_SEEDS");
    if (folder.isEmpty())
        return;
    Seeds seeds(QString::fromLocal8Bit(folder));
    write(seeds);
    std::printf("%d seeds written to %s\n", seeds.count(), folder.constData());
    std::exit(0);
}

// Call first in LLVMFuzzerInitialize of a target that needs Qt's application (its event loop,
// its thread): makes it, writes the seeds when asked and silences the messages.
template <class Write> void initializeWithApplication(int* argc, char*** argv, Write write)
{
    static QCoreApplication app(*argc, *argv);
    writeSeedsIfAsked(write);
    silenceMessages();
}

// Ends the run as a finding (libFuzzer keeps the input) when an invariant does not hold.
inline void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "Invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace qm25fuzz
