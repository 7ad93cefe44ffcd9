// A streaming service's answer to a login, a token request, a pairing or a track's playback
// request, as each client reads it: the first service's worker operations with every request
// answered by the input (the worker reports what they throw), its token poll, the second
// service's user and stream answers, the third's token and stream answers.

#include "core/tests/fuzz/FuzzSupport.h"

#include "streaming/api/JsonReaders.h"
#include "streaming/beatport/BeatportAPI.h"
#include "streaming/providers/StreamingEvent.h"
#include "streaming/soundcloud/SoundCloudWebApi.h"
#include "streaming/tidal/TidalAPI.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

namespace {

std::string base64(const std::string& text)
{
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    using json = nlohmann::json;
    const auto add = [&](const json& answer) { seeds.add(QByteArray::fromStdString(answer.dump())); };
    add({{"userId", 7},
         {"sessionId", "s-1"},
         {"countryCode", "NO"},
         {"accessToken", "A"},
         {"refreshToken", "R"}});
    add({{"status", 401}, {"subStatus", 3001}, {"userMessage", "wrong"}});
    add({{"userCode", "KX4"},
         {"interval", 1},
         {"expiresIn", 300},
         {"deviceCode", "d"},
         {"verificationUri", "l"}});
    add({{"error", "authorization_pending"}, {"error_description", "wait"}});
    add({{"access_token", "A-1"},
         {"refresh_token", "R-1"},
         {"location", "https://cdn.test/t.mp4"},
         {"stream_quality", ".128k.aac"}});
    add({{"audioQuality", "HIGH"},
         {"manifestMimeType", "application/vnd.tidal.bts"},
         {"manifest", base64(json{{"urls", {"https://cdn.test/a"}}, {"codecs", {"flac"}}}.dump())}});
    add({{"audioQuality", "HIGH"},
         {"manifestMimeType", "application/vnd.tidal.emu"},
         {"manifest",
          base64(json{{"mimeType", "application/vnd.tidal.bts"}, {"urls", "https://m.test"}}.dump())}});
    add({{"urn", "soundcloud:users:42"}, {"features", {{"content_high_tier", true}}}});
    add({{"media", {{"http", "https://cdn.test/7.mp3"}, {"http_hq", "https://cdn.test/7.m4a"}}},
         {"beacons", {{"play", "p"}, {"stop", "s"}}}});
    add({{"url", "https://cdn.test/s"}, {"codec", "AAC"}});
}

// Every request of the worker's operations is answered with the input.
class AnsweringTidal : public tidal::TidalAPI
{
public:
    AnsweringTidal() : TidalAPI([](TidalResponse*) {}, tidal::TidalSettings{}) {}
    std::string answer;
    using TidalAPI::requestDeviceAuthorization;

protected:
    std::string fetch(const std::shared_ptr<Streaming::HTTPRequest>&, bool, const std::string&) override
    {
        return answer;
    }
};

template <typename Operation> void runAsTheWorker(Operation operation)
{
    try {
        operation();
    } catch (const std::exception&) {
        // The worker answers these with its contact failure.
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(data), size);

    AnsweringTidal tidal;
    tidal.answer = answer;
    tidal::TidalAPI::setPasswordLoginRefused(false);
    TidalLoginCommand login;
    runAsTheWorker([&] { tidal.login(login); });
    TidalLoginTokenCommand tokens;
    runAsTheWorker([&] { tidal.loginWithTokens(tokens); });
    runAsTheWorker([&] { tidal.requestDeviceAuthorization(); });
    TidalPlayCommand play;
    play.track.id = "5";
    runAsTheWorker([&] { tidal.play(play); });
    std::string access, refresh;
    runAsTheWorker([&] { tidal::TidalAPI::readTokenPoll(Streaming::parseAnswer(answer), access, refresh); });

    Streaming::RequestError error;
    SoundCloud::SoundCloudWebApi::readMe(answer, error);
    SoundCloud::SoundCloudWebApi::readMedia(answer);

    beatport::readTokenAnswer(answer, access, refresh);
    StreamingGetTrackEvent stream;
    beatport::readTrackInfoAnswer(answer, stream);
    return 0;
}
