/*
 * Records a PulseAudio source with parec into a WAV file and examines that file while it is still
 * growing. start launches parec and returns once the first samples are there; from then on
 * positions are frame numbers counted from the first sample. The frame count comes from the file's
 * size, read turns a range into floats, and the wait methods poll these two until enough frames, a
 * sound or a silence turns up. What was recorded stays readable after stop, since the path and the
 * data offset are kept.
 */
#include "e2e/tests/Recording.h"

#include "e2e/tests/ChildProcess.h"
#include "e2e/tests/SessionTracks.h"

#include <QFile>
#include <QThread>
#include <QtEndian>

#include <csignal>

using namespace std::chrono;

namespace {

constexpr int BytesPerFrame = 4; // 16-bit stereo
// About -50 and -56 dB of full scale: a deck is heard even at a wrong level, and a stopped
// one is silent.
constexpr float SoundLevel = 0.003f;
// In 16-bit sample steps the two levels are about 98 and 49.
constexpr float SilenceLevel = 0.0015f;

// Waits in short steps (the recording grows in real time) until the test holds or time is up.
template <class Test> bool pollUntil(Test&& test, milliseconds deadline)
{
    // The test runs before the clock is checked, so a zero deadline still gets one look, and a
    // test that succeeds late still counts.
    const auto end = steady_clock::now() + deadline;
    while (true) {
        if (test())
            return true;
        if (steady_clock::now() >= end)
            return false;
        QThread::msleep(20);
    }
}

} // namespace

Recording::Recording() = default;

// Ends parec with the object, so that it does not go on recording after the test.
Recording::~Recording()
{
    stop();
}

bool Recording::start(const QProcessEnvironment& audioEnvironment, const QString& path, QString* error,
                      const QString& source)
{
    m_path = path;
    // Forgets the offset found in an earlier file, which dataOffset would otherwise return for the
    // new one.
    m_dataOffset = 0;
    m_parec = std::make_unique<ChildProcess>();
    m_parec->setProcessEnvironment(audioEnvironment);
    m_parec->setProcessChannelMode(QProcess::MergedChannels);
    m_parec->setStandardOutputFile(path + QStringLiteral(".log"));
    // A small fragment size: the samples reach the file within a few tens of milliseconds.
    m_parec->start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), source, QStringLiteral("--file-format=wav"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(session::SampleRate),
                    QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20"), path});
    if (!m_parec->waitForStarted(10000)) {
        *error = QStringLiteral("parec does not start: %1").arg(m_parec->errorString());
        return false;
    }
    // A started process does not yet mean sound arrives, so success needs a tenth of a second of
    // frames in the file. Otherwise parec's own messages, collected in the log beside the
    // recording, explain the failure.
    if (!waitFor(0, session::SampleRate / 10, seconds(10))) {
        QFile log(path + QStringLiteral(".log"));
        log.open(QIODevice::ReadOnly);
        *error = QStringLiteral("parec records nothing: %1").arg(QString::fromLocal8Bit(log.readAll()));
        return false;
    }
    return true;
}

void Recording::stop()
{
    if (!m_parec || m_parec->state() == QProcess::NotRunning)
        return;
    // An interrupt lets parec finish the file's header.
    ::kill(pid_t(m_parec->processId()), SIGINT);
    if (!m_parec->waitForFinished(5000)) {
        m_parec->kill();
        m_parec->waitForFinished(5000);
    }
}

// Finds the byte where the samples begin, or 0 while the header is not complete enough to tell.
// Only a found offset is kept, so later calls look again until the data chunk has reached the
// file.
int64_t Recording::dataOffset() const
{
    if (m_dataOffset > 0)
        return m_dataOffset;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(4096);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return 0;
    // The chunks up to the samples; their sizes may still be placeholders while parec writes.
    for (int at = 12; at + 8 <= head.size();) {
        const QByteArray id = head.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + at + 4);
        // The size of the data chunk is not used, so a placeholder there does no harm.
        if (id == "data") {
            m_dataOffset = at + 8;
            return m_dataOffset;
        }
        // The fields are read up to byte 24 of the chunk, so it is checked only when that much is
        // present. Format 1 is PCM. Another layout would make every frame position and sample
        // value wrong, hence the hard stop.
        if (id == "fmt " && at + 24 <= head.size()) {
            const quint16 format = qFromLittleEndian<quint16>(head.constData() + at + 8);
            const quint16 channels = qFromLittleEndian<quint16>(head.constData() + at + 10);
            const quint32 rate = qFromLittleEndian<quint32>(head.constData() + at + 12);
            const quint16 bits = qFromLittleEndian<quint16>(head.constData() + at + 22);
            if (format != 1 || channels != 2 || rate != quint32(session::SampleRate) || bits != 16)
                qFatal("parec records another format than asked for");
        }
        // A chunk has 8 bytes of id and size before its body, and a body of odd size is padded by
        // one byte. A 16-byte fmt chunk at 12 leads to 36; if data stands there, the samples begin
        // at 44.
        at += 8 + int(size + (size & 1));
    }
    return 0;
}

int64_t Recording::frames() const
{
    const int64_t offset = dataOffset();
    if (offset == 0)
        return 0;
    // Goes by the file's size, as the header may lag behind while recording. With an offset of 44,
    // a file of 4046 bytes holds 1000 frames; the half-written one at the end is left out.
    return std::max<int64_t>(0, (QFile(m_path).size() - offset) / BytesPerFrame);
}

// Gives fewer frames than asked for when the file is still shorter, and none for a negative start,
// a count of zero or less, or a header not yet complete. Call waitFor first when the full count
// matters.
session::Stereo Recording::read(int64_t from, int64_t count) const
{
    session::Stereo sound;
    const int64_t offset = dataOffset();
    QFile file(m_path);
    if (offset == 0 || from < 0 || count <= 0 || !file.open(QIODevice::ReadOnly) ||
        !file.seek(offset + from * BytesPerFrame))
        return sound;
    const QByteArray bytes = file.read(count * BytesPerFrame);
    const int64_t got = bytes.size() / BytesPerFrame;
    sound.left.resize(size_t(got));
    sound.right.resize(size_t(got));
    const auto* samples = reinterpret_cast<const uchar*>(bytes.constData());
    for (int64_t i = 0; i < got; ++i) {
        // Left and right samples alternate, two bytes each. Dividing by 32768 maps -32768 to -1
        // and 32767 to just below 1.
        sound.left[size_t(i)] = float(qFromLittleEndian<qint16>(samples + 4 * i)) / 32768.0f;
        sound.right[size_t(i)] = float(qFromLittleEndian<qint16>(samples + 4 * i + 2)) / 32768.0f;
    }
    return sound;
}

bool Recording::waitFor(int64_t from, int64_t count, milliseconds deadline) const
{
    return pollUntil([&] { return frames() >= from + count; }, deadline);
}

int64_t Recording::waitForSound(int64_t from, milliseconds deadline) const
{
    int64_t found = -1;
    pollUntil(
        [&] {
            // Each round reads again from the start position to the current end, so a sound that
            // straddles two rounds is not missed.
            const int64_t at =
                session::firstSound(read(from, frames() - from), SoundLevel, session::SampleRate / 20);
            // The position found counts from the start of the piece read, so from is added: 960 in
            // a piece read from 48000 is frame 48960.
            found = at < 0 ? -1 : from + at;
            return found >= 0;
        },
        deadline);
    return found;
}

// Works as waitForSound does, with the lower level and a frame count of a fifth of a second
// instead of a twentieth. The answer is a frame of the whole recording, or -1 when time runs out.
int64_t Recording::waitForSilence(int64_t from, milliseconds deadline) const
{
    int64_t found = -1;
    pollUntil(
        [&] {
            const int64_t at =
                session::firstSilence(read(from, frames() - from), SilenceLevel, session::SampleRate / 5);
            found = at < 0 ? -1 : from + at;
            return found >= 0;
        },
        deadline);
    return found;
}
