// The mix recorded from the recording view: the drive chosen, a playing deck recorded for a
// few seconds, the recording kept on the stick and listened to there.
#include "e2e/tests/DjSession.h"

#include <QHash>
#include <QImage>
#include <QtEndian>

using namespace std::chrono;
using namespace session;

namespace {

// A WAV file's samples as floats, whatever its integer width; empty when it is not one.
Stereo readWav(const QString& path, int* sampleRate)
{
    QFile file(path);
    Stereo sound;
    if (!file.open(QIODevice::ReadOnly))
        return sound;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return sound;
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    int channels = 0, bits = 0;
    for (int at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const int size = int(u32(at + 4));
        const int body = at + 8;
        if (id == "fmt " && size >= 16) {
            channels = u16(body + 2);
            *sampleRate = int(u32(body + 4));
            bits = u16(body + 14);
        } else if (id == "data" && channels > 0 && bits % 8 == 0 && bits >= 16 && bits <= 32) {
            const int width = bits / 8;
            const int end = std::min(bytes.size(), body + size);
            for (int f = body; f + channels * width <= end; f += channels * width) {
                for (int c = 0; c < std::min(channels, 2); ++c) {
                    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + f + c * width);
                    int32_t v = 0;
                    for (int b = 0; b < width; ++b)
                        v |= int32_t(uint32_t(p[b]) << (8 * (4 - width + b)));
                    (c == 0 ? sound.left : sound.right).push_back(float(double(v) / 2147483648.0));
                }
                if (channels == 1)
                    sound.right.push_back(sound.left.back());
            }
            return sound;
        }
        at = body + size + (size & 1);
    }
    return sound;
}

QStringList recordings(const QDir& folder)
{
    return folder.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
}

// The share of an item's pixels that are not its dominant colour: the marks drawn on it.
double drawn(const QImage& shot, const QRectF& rect)
{
    const QImage part = shot.copy(rect.toRect());
    if (part.isNull())
        return 0.0;
    QHash<QRgb, int> counts;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            ++counts[part.pixel(x, y) & 0xF0F0F0];
    int most = 0;
    for (const int n : counts)
        most = std::max(most, n);
    return 1.0 - double(most) / (double(part.width()) * part.height());
}

} // namespace

TEST_F(DjSession, TheMixIsRecordedToTheChosenDriveFromTheRecordingView)
{
    const QDir sessions(g_session->run.folder() + QStringLiteral("/drives/") + QLatin1String(DriveName) +
                        QStringLiteral("/Sessions"));
    // The stick holds no earlier recording.
    for (const QString& name : recordings(sessions))
        QFile::remove(sessions.filePath(name));
    // The recording leaves the stick again: the session's later cases add the stick's files to
    // the library and count its tracks.
    const auto stopped = atEnd([this, sessions] {
        if (shown(QStringLiteral("recordingStop")))
            tap(QStringLiteral("recordingStop"));
        setState(QStringLiteral("/GUI/RecordingView"), QStringLiteral("state"), QStringLiteral("false"));
        for (const QString& name : recordings(sessions))
            QFile::remove(sessions.filePath(name));
    });
    DesktopPointer mouse;
    QString error;
    ASSERT_TRUE(mouse.open(&error)) << str(error);

    ASSERT_TRUE(loadTrack(1, sunrise()));
    ASSERT_GE(playAndHear(1), 0);

    // REC in the bar: the drives to record to, the stick among them.
    ASSERT_TRUE(clickUntilShown(mouse, QStringLiteral("recordingButton"), QStringLiteral("driveSelect")));
    QString stick;
    QStringList offered;
    waitUntil(
        [&] {
            offered.clear();
            for (const QString& row : probe().names(QStringLiteral("recordingDrive"))) {
                offered << text(row);
                if (shown(row) && text(row) == QLatin1String(DriveName))
                    stick = row;
            }
            return !stick.isEmpty();
        },
        seconds(5));
    ASSERT_FALSE(stick.isEmpty()) << "the drives offered are [" << str(offered.join(QStringLiteral(", ")))
                                  << "]";
    ASSERT_TRUE(clickUntilShown(mouse, stick, QStringLiteral("recordingStart")));
    EXPECT_EQ(text(QStringLiteral("recordingTarget")), QStringLiteral("To ") + QLatin1String(DriveName));

    ASSERT_TRUE(clickUntilShown(mouse, QStringLiteral("recordingStart"), QStringLiteral("recordingStop")));
    EXPECT_TRUE(lit(QStringLiteral("recordingButton"))) << "REC is lit while the mix is recorded";
    // The time counts up on the screen.
    EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("recordingTime")) >= QLatin1String("00:00:04"); },
                          seconds(10)))
        << "the time recorded reads " << str(text(QStringLiteral("recordingTime")));
    const QString shotPath = g_session->run.folder() + QStringLiteral("/recording-view.png");
    ASSERT_TRUE(probe().grab(shotPath));
    const QImage shot = QImage(shotPath).convertToFormat(QImage::Format_RGB32);
    const ScreenItem panel = probe().find(QStringLiteral("recordingPanel"));
    const ScreenItem time = probe().find(QStringLiteral("recordingTime"));
    EXPECT_GT(drawn(shot, panel.rect), 0.02) << "the view's panel is drawn blank";
    EXPECT_GT(drawn(shot, time.rect), 0.05) << "the time is not drawn";

    ASSERT_TRUE(clickUntilShown(mouse, QStringLiteral("recordingStop"), QStringLiteral("recordingSave")));
    // KEEP asks for the name, the one it has is taken as it is.
    ASSERT_TRUE(clickUntilShown(mouse, QStringLiteral("recordingSave"), QStringLiteral("recordingOk")));
    ASSERT_TRUE(clickUntilShown(mouse, QStringLiteral("recordingOk"), QStringLiteral("recordingResult")));
    const QStringList kept = recordings(sessions);
    ASSERT_EQ(kept.size(), 1) << "the stick's Sessions folder holds [" << str(kept.join(QStringLiteral(", ")))
                              << "]";
    EXPECT_TRUE(text(QStringLiteral("recordingResult")).contains(kept.first()))
        << str(text(QStringLiteral("recordingResult")));

    // What the stick holds is the deck's music, for as long as it was recorded.
    int rate = 0;
    const Stereo recorded = readWav(sessions.filePath(kept.first()), &rate);
    ASSERT_GT(rate, 0) << "not a WAV file";
    EXPECT_GE(recorded.frames(), int64_t(3.5 * rate));
    const Stereo middle = recorded.slice(recorded.frames() / 4, recorded.frames() / 2);
    EXPECT_GT(rms(middle), 0.01) << "the recording is silent";
    EXPECT_LT(silentRuns(middle, rate / 4).size(), 1u) << "the recording has holes";

    // OK back to the start page, and the view closes from the drive's page.
    ASSERT_TRUE(clickUntilShown(mouse, QStringLiteral("recordingOk"), QStringLiteral("recordingStart")));
    ASSERT_TRUE(clickUntilShown(mouse, QStringLiteral("closeRecordingView"), QStringLiteral("driveSelect")));
    ASSERT_TRUE(click(mouse, QStringLiteral("closeDriveSelect")));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("recordingView")); }, seconds(3)));
    EXPECT_FALSE(lit(QStringLiteral("recordingButton")));
    pauseAndWait(1);
}
