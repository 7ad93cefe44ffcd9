#pragma once

#include "e2e/tests/SoundAnalysis.h"

#include <QProcess>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

// What one of the player's sinks plays, recorded by parec into a WAV file for the whole session
// and read back while it grows. Frame numbers count from the recording's start, so that a
// frame taken before a touch marks "from now on".
class Recording
{
public:
    Recording();
    ~Recording();

    // Starts parec on a sink's monitor (the main output's unless named); false with a reason
    // once it does not record.
    bool start(const QProcessEnvironment& audioEnvironment, const QString& path, QString* error,
               const QString& source = QStringLiteral("qm25.monitor"));
    void stop();

    // Frames written so far.
    int64_t frames() const;
    // The frames from `from` on, as far as they are written.
    session::Stereo read(int64_t from, int64_t count) const;
    // True once `count` frames from `from` on are written.
    bool waitFor(int64_t from, int64_t count, std::chrono::milliseconds deadline) const;
    // The first frame from `from` on where a deck is heard, or where it falls silent; -1 when
    // that does not happen before the deadline.
    int64_t waitForSound(int64_t from, std::chrono::milliseconds deadline) const;
    int64_t waitForSilence(int64_t from, std::chrono::milliseconds deadline) const;

    QString path() const { return m_path; }

private:
    // Where the samples start in the file; 0 until parec wrote its header.
    int64_t dataOffset() const;

    std::unique_ptr<QProcess> m_parec;
    QString m_path;
    mutable int64_t m_dataOffset = 0;
};
