#include "streaming/tests/BareProvider.h"
#include "streaming/tests/ProviderFixture.h"

#include "core/statetree/StateValue.h"
#include "core/tests/SignalSpy.h"
#include "core/tests/StateTreeTestSupport.h"
#include "streaming/api/StreamingSettings.h"
#include "streaming/beatport/BeatportAPI.h"
#include "streaming/providers/StreamingProvider.h"
#include "streaming/soundcloud/SoundCloudRecords.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

Streaming::Track track(const std::string& id)
{
    Streaming::Track record;
    record.id = id;
    record.title = "Track " + id;
    record.uri = "streaming://Bare/Track/" + id;
    return record;
}

class StreamingProviderTest : public ProviderFixture
{
protected:
    void SetUp() override
    {
        ProviderFixture::SetUp();
        audio.body = std::string(64 * 1024, 'a');
        server.route("/audio", audio);
    }
    std::unique_ptr<BareProvider> makeProvider()
    {
        return std::make_unique<BareProvider>(QStringLiteral("Bare"), nullptr, map.get());
    }
    static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }
    QStringList downloads(BareProvider& provider) const
    {
        return QDir(QString::fromStdString(provider.downloadsFolder())).entryList(QDir::Files);
    }

    LoopbackHttpServer::Route audio;
};

TEST_F(StreamingProviderTest, TheIntegrationSwitchDefaultsByDeviceKindAndPersists)
{
    {
        auto provider = makeProvider();
        EXPECT_TRUE(provider->integrated());
    }
    map->createProperty(QByteArray("/Configuration/Player"), StateValue::makeTwoStateValueOn("No", "Yes"),
                        true);
    auto player = makeProvider();
    EXPECT_FALSE(player->integrated());
    qm25test::SignalSpy changed(player.get(), &StreamingProvider::isIntegratedChanged);
    player->setIntegrated(false);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("Streaming/Bare/IsIntegrated")));
    player->setIntegrated(true);
    EXPECT_EQ(changed.count(), 1);
    player.reset();
    EXPECT_TRUE(makeProvider()->integrated());
}

TEST_F(StreamingProviderTest, FileNamesAreSaltedAndStableAndLeftoversGoAtStart)
{
    auto provider = makeProvider();
    const QString name = provider->getSha1TrackId("5");
    EXPECT_EQ(name.size(), 40);
    EXPECT_EQ(name, provider->getSha1TrackId("5"));
    EXPECT_NE(name, provider->getSha1TrackId("6"));
    const QString leftover = QString::fromStdString(provider->downloadsFolder()) + "/old.flac";
    provider.reset();
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    provider = makeProvider();
    EXPECT_FALSE(QFile::exists(leftover));
}

TEST_F(StreamingProviderTest, ADownloadReportsProgressAndCompletesOnceThenIsFoundAgain)
{
    auto provider = makeProvider();
    qm25test::SignalSpy started(provider.get(), &StreamingProvider::downloadStarted);
    qm25test::SignalSpy progress(provider.get(), &StreamingProvider::downloadProgress);
    qm25test::SignalSpy completed(provider.get(), &StreamingProvider::downloadCompleted);
    provider->downloadTrackFile(server.url("/audio"), 2, 7, track("5"), true, "flac");
    ASSERT_EQ(started.count(), 1);
    ASSERT_TRUE(waitFor([&] { return completed.count() == 1; }));
    const QString path = completed.at(0).at(1).toString();
    EXPECT_TRUE(path.endsWith(provider->getSha1TrackId("5") + ".flac"));
    EXPECT_EQ(completed.at(0).at(2).toInt(), 2);
    EXPECT_TRUE(completed.at(0).at(4).toBool());
    EXPECT_EQ(QFile(path).size(), qint64(audio.body.size()));
    EXPECT_FALSE(progress.isEmpty());

    // The file is whole: asked again, it is delivered at once, with no transfer.
    const std::size_t requests = server.recorded().size();
    provider->downloadTrackFile(server.url("/audio"), 1, 0, track("5"), false, "flac");
    EXPECT_EQ(completed.count(), 2);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(server.recorded().size(), requests);
}

TEST_F(StreamingProviderTest, ANewerRequestForTheDeckSkipsTheFirstAndTheSameOneStartsNothing)
{
    audio.holdBody = true;
    server.route("/slow", audio);
    auto provider = makeProvider();
    qm25test::SignalSpy started(provider.get(), &StreamingProvider::downloadStarted);
    qm25test::SignalSpy skipped(provider.get(), &StreamingProvider::downloadSkipped);
    qm25test::SignalSpy aborted(provider.get(), &StreamingProvider::downloadAborted);
    qm25test::SignalSpy completed(provider.get(), &StreamingProvider::downloadCompleted);
    provider->downloadTrackFile(server.url("/slow"), 1, 0, track("1"), false, "mp3");
    provider->downloadTrackFile(server.url("/slow"), 1, 0, track("1"), false, "mp3");
    EXPECT_EQ(started.count(), 1);
    provider->downloadTrackFile(server.url("/audio"), 1, 0, track("2"), false, "mp3");
    ASSERT_TRUE(waitFor([&] { return completed.count() == 1; }));
    server.release();
    EXPECT_EQ(skipped.count(), 1);
    EXPECT_EQ(aborted.count(), 0);
    EXPECT_TRUE(completed.at(0).at(1).toString().contains(provider->getSha1TrackId("2")));

    // Cancelled by the deck itself: aborted, and no partial file stays.
    LoopbackHttpServer::Route trickle = audio;
    trickle.holdBody = false;
    trickle.chunk = 1024;
    trickle.chunkDelay = std::chrono::milliseconds(20);
    server.route("/trickle", trickle);
    provider->downloadTrackFile(server.url("/trickle"), 2, 0, track("3"), false, "mp3");
    provider->cancelDownload(2);
    ASSERT_TRUE(waitFor([&] { return aborted.count() == 1; }));
    EXPECT_EQ(aborted.at(0).at(1).toInt(), 2);
    EXPECT_TRUE(waitFor([&] { return downloads(*provider).size() == 1; }))
        << downloads(*provider).join(' ').toStdString();
}

TEST_F(StreamingProviderTest, ThreeServerErrorsGiveOneFailureAndNoFile)
{
    server.route("/broken", LoopbackHttpServer::Route{500, "Server Error", {}, "no"});
    auto provider = makeProvider();
    qm25test::SignalSpy failed(provider.get(), &StreamingProvider::showDownloadFailed);
    qm25test::SignalSpy aborted(provider.get(), &StreamingProvider::downloadAborted);
    provider->downloadTrackFile(server.url("/broken"), 2, 0, track("9"), false, "mp3");
    ASSERT_TRUE(waitFor([&] { return aborted.count() == 1; }));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Track 9"));
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("Please check your internet connection"));
    EXPECT_EQ(server.recorded().size(), 3u);
    EXPECT_TRUE(downloads(*provider).isEmpty());
}

TEST_F(StreamingProviderTest, SizeAndSpaceChecksStopTheTransfer)
{
    struct Case
    {
        const char* name;
        int expected; // 0: none
        std::uint64_t freeBytes;
        int mismatches, noSpace, completions;
    } cases[] = {
        {"expected size announced", 64 * 1024, 1 << 30, 0, 0, 1},
        {"another size announced", 1000, 1 << 30, 1, 0, 0},
        {"no room before the start", 0, 10, 0, 1, 0},
        {"no room for the announced size", 0, 50000, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = makeProvider();
        provider->freeBytes = c.freeBytes;
        provider->estimate = c.freeBytes == 50000 ? 1000 : 100000;
        const Streaming::Track record = track("4");
        if (c.expected)
            provider->expectTrackSize(record.uri, c.expected);
        qm25test::SignalSpy mismatch(provider.get(), &StreamingProvider::trackQualityMismatch);
        qm25test::SignalSpy noSpace(provider.get(), &StreamingProvider::showNotEnoughSpace);
        qm25test::SignalSpy completed(provider.get(), &StreamingProvider::downloadCompleted);
        qm25test::SignalSpy aborted(provider.get(), &StreamingProvider::downloadAborted);
        qm25test::SignalSpy started(provider.get(), &StreamingProvider::downloadStarted);
        provider->downloadTrackFile(server.url("/audio"), 1, 0, record, false, "mp3");
        if (started.count())
            ASSERT_TRUE(waitFor([&] { return completed.count() + aborted.count() == 1; }));
        EXPECT_EQ(mismatch.count(), c.mismatches);
        EXPECT_EQ(noSpace.count(), c.noSpace);
        EXPECT_EQ(completed.count(), c.completions);
        EXPECT_EQ(provider->expectsTrackSize(record.uri), c.mismatches == 1);
        if (!c.completions)
            EXPECT_TRUE(downloads(*provider).isEmpty());
    }
}

TEST_F(StreamingProviderTest, ADownloadForNoDeckIsKeptQuietlyAndLogoutDeletesIt)
{
    auto provider = makeProvider();
    qm25test::SignalSpy completed(provider.get(), &StreamingProvider::downloadCompleted);
    provider->downloadTrackFile(server.url("/audio"), -1, 3, track("8"), false, "aac");
    ASSERT_TRUE(waitFor([&] { return provider->aheadOfTimeDownloads().size() == 1; }));
    EXPECT_EQ(completed.count(), 0);
    provider->logout();
    EXPECT_TRUE(provider->aheadOfTimeDownloads().empty());
    EXPECT_TRUE(downloads(*provider).isEmpty());
}

} // namespace

TEST_F(StreamingProviderTest, CredentialsAndTheCacheRootAreSettingsThatShipWithTheirDefaults)
{
    QSettings settings;
    for (const char* key : {Streaming::BeatportClientId.key, Streaming::BeatportClientSecret.key,
                            Streaming::SoundCloudClientId.key, Streaming::SoundCloudSearchClientId.key,
                            Streaming::CacheRoot.key})
        settings.remove(QLatin1String(key));

    const beatport::BeatportSettings shipped = beatport::BeatportSettings::fromSettings();
    EXPECT_EQ(shipped.clientId, "Xe3Vb7Np1Qs5Wd9Kt2Mh6Rc4Yj8Lf0Ga3Zu7Ek1q");
    EXPECT_EQ(shipped.clientSecret, "");
    EXPECT_EQ(Streaming::SoundCloudClientId.value(), "Qz7vKp2LmX9tRb4NcW8yHd3Fj6Gs1Ae5");
    EXPECT_EQ(Streaming::SoundCloudSearchClientId.value(), "Mn4Tq8Wc2Rv6Yx1Bd5Hk9Pf3Lz7Js0Ug");
    const SoundCloud::Settings soundCloud = SoundCloud::Settings::fromSettings();
    EXPECT_EQ(soundCloud.clientId, "Qz7vKp2LmX9tRb4NcW8yHd3Fj6Gs1Ae5");
    EXPECT_EQ(soundCloud.searchClientId, "Mn4Tq8Wc2Rv6Yx1Bd5Hk9Pf3Lz7Js0Ug");
    const std::string sysroot = qEnvironmentVariable("QM25_SYSROOT").toStdString();
    EXPECT_EQ(makeProvider()->cacheFolder(), sysroot + "/tmp/streaming-cache/Bare");

    // An installation provisions its own.
    settings.setValue(QLatin1String(Streaming::BeatportClientId.key), QStringLiteral("installed-id"));
    settings.setValue(QLatin1String(Streaming::BeatportClientSecret.key), QStringLiteral("installed-secret"));
    settings.setValue(QLatin1String(Streaming::CacheRoot.key), QStringLiteral("/var/cache/services"));
    const beatport::BeatportSettings installed = beatport::BeatportSettings::fromSettings();
    EXPECT_EQ(installed.clientId, "installed-id");
    EXPECT_EQ(installed.clientSecret, "installed-secret");
    settings.setValue(QLatin1String(Streaming::SoundCloudClientId.key), QStringLiteral("installed-partner"));
    settings.setValue(QLatin1String(Streaming::SoundCloudSearchClientId.key), QStringLiteral("installed-search"));
    EXPECT_EQ(SoundCloud::Settings::fromSettings().clientId, "installed-partner");
    EXPECT_EQ(SoundCloud::Settings::fromSettings().searchClientId, "installed-search");
    EXPECT_EQ(makeProvider()->cacheFolder(), sysroot + "/var/cache/services/Bare");

    for (const char* key : {Streaming::BeatportClientId.key, Streaming::BeatportClientSecret.key,
                            Streaming::SoundCloudClientId.key, Streaming::SoundCloudSearchClientId.key,
                            Streaming::CacheRoot.key})
        settings.remove(QLatin1String(key));
}
