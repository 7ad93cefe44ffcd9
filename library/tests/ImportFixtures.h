#pragma once

// What the import tests' companions share, the benchmarks and the fuzz targets: an update job
// whose tag step does nothing, and the bytes of a short silent WAV file.
#include "library/import/ThirdPartyUpdateJob.h"

#include <ThreadWeaver/Job>

#include <QByteArray>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <vector>

namespace importtest {

class NoWork : public ThreadWeaver::Job
{
protected:
    void run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*) override {}
};

// An update of another DJ program's library file without its tag step.
template <class Import> class WithoutMetadata : public Import
{
public:
    using Import::Import;

protected:
    ThreadWeaver::JobPointer createMetadataJob(std::vector<typename Import::TrackPointer>,
                                               const std::shared_ptr<librarian::Librarian>&, int) override
    {
        return ThreadWeaver::JobPointer(new NoWork);
    }
};

// A mono 16-bit WAV of 441 silent samples.
inline QByteArray silentWav(quint32 rate = 44100)
{
    QByteArray bytes(44 + 882, '\0');
    char* at = bytes.data();
    std::memcpy(at, "RIFF", 4);
    qToLittleEndian<quint32>(36 + 882, at + 4);
    std::memcpy(at + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, at + 16);
    qToLittleEndian<quint16>(1, at + 20);
    qToLittleEndian<quint16>(1, at + 22);
    qToLittleEndian<quint32>(rate, at + 24);
    qToLittleEndian<quint32>(rate * 2, at + 28);
    qToLittleEndian<quint16>(2, at + 32);
    qToLittleEndian<quint16>(16, at + 34);
    std::memcpy(at + 36, "data", 4);
    qToLittleEndian<quint32>(882, at + 40);
    return bytes;
}

} // namespace importtest
