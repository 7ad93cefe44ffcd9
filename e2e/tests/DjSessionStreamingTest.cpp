// A streaming service on the real program: the DJ finds it among the services, pairs the
// player with an account (the code shown on the screen), and the account is kept. The service
// is a fake on loopback that the player's settings point at.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

TEST_F(DjSession, AStreamingServiceIsPairedWithAnAccountFromTheScreen)
{
    LoopbackHttpServer& service = g_session->streamingService;
    service.route("/auth/oauth2/device_authorization",
                  {200, "OK", {}, R"({"userCode":"KX4-92Q","interval":1,"expiresIn":300,"deviceCode":"d-1",
                                      "verificationUri":"link.test/device"})"});
    service.route("/auth/oauth2/token", {200, "OK", {}, R"({"access_token":"A-1","refresh_token":"R-1"})"});
    service.route("/v1/sessions", {200, "OK", {}, R"({"userId":7,"sessionId":"s-1","countryCode":"NO"})"});
    service.route("/v1/ping", {200, "OK", {}, "{}"});
    const auto textOf = [this](const char* name) {
        return probe()
            .find(QLatin1String(name), {QStringLiteral("text")})
            .properties.value(QLatin1String("text"))
            .toString();
    };

    const auto closed = atEnd([this] { tap(QStringLiteral("closeStreaming")); });
    ASSERT_TRUE(openStreamingServices());
    EXPECT_EQ(probe()
                  .find(QStringLiteral("streamingService0"), {QStringLiteral("name")})
                  .properties.value(QLatin1String("name"))
                  .toString(),
              QStringLiteral("TIDAL"));
    ASSERT_TRUE(tap(QStringLiteral("streamingAddAccount0")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingPairingDialog")));
    EXPECT_TRUE(
        waitUntil([&] { return textOf("streamingPairingCode") == QLatin1String("KX4-92Q"); }, seconds(10)))
        << str(textOf("streamingPairingCode"));
    EXPECT_EQ(textOf("streamingPairingLink"), QStringLiteral("https://link.test/device"));

    // The service hands out the tokens at the first poll: the player opens a session with them,
    // puts the dialog away and keeps the account.
    ASSERT_TRUE(waitShown(QStringLiteral("streamingAccount0"), seconds(10)));
    EXPECT_EQ(textOf("streamingAccount0"), QStringLiteral("TIDAL"));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("streamingPairingDialog")); }, seconds(5)));

    std::vector<std::string> asked;
    std::string bearer;
    for (const auto& request : service.recorded()) {
        asked.push_back(request.target.substr(0, request.target.find('?')));
        if (asked.back() == "/v1/sessions" && request.headers.count("Authorization"))
            bearer = request.headers.at("Authorization");
    }
    // The network is checked before the pairing starts.
    EXPECT_EQ(asked, (std::vector<std::string>{"/v1/ping", "/auth/oauth2/device_authorization",
                                               "/auth/oauth2/token", "/v1/sessions"}));
    EXPECT_EQ(bearer, "Bearer A-1");
}

// The second service logs in with a user name and a password typed on the touch keyboard: the
// player asks the service for a token with them and keeps the account under the service's name.
TEST_F(DjSession, TheSecondStreamingServiceLogsInWithThePasswordTypedOnTheScreen)
{
    LoopbackHttpServer& service = g_session->streamingService;
    service.route("/bp/auth/o/token/", {200, "OK", {}, R"({"access_token":"B-1","refresh_token":"BR-1"})"});
    service.route("/bp/health-check/", {200, "OK", {}, "{}"});
    const auto tapOn = [this](const QString& name) { return tap(name); };
    const auto accountShown = [this](const QString& label) {
        for (int row = 0; row < 4; ++row) {
            const auto item =
                probe().find(QStringLiteral("streamingAccount%1").arg(row), {QStringLiteral("text")});
            if (item.visible && item.properties.value(QLatin1String("text")).toString() == label)
                return true;
        }
        return false;
    };

    const auto closed = atEnd([this] { tap(QStringLiteral("closeStreaming")); });
    ASSERT_TRUE(openStreamingServices());
    ASSERT_TRUE(waitShown(QStringLiteral("streamingService1")));
    const auto nameOf = [this](const char* item) {
        return probe()
            .find(QLatin1String(item), {QStringLiteral("name")})
            .properties.value(QLatin1String("name"))
            .toString();
    };
    EXPECT_EQ(nameOf("streamingService0"), QStringLiteral("TIDAL"));
    EXPECT_EQ(nameOf("streamingService1"), QStringLiteral("Beatport LINK"));
    ASSERT_TRUE(tap(QStringLiteral("streamingAddAccount1")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingLoginDialog")));
    EXPECT_FALSE(shown(QStringLiteral("streamingPairingDialog")));
    ASSERT_TRUE(waitShown(QStringLiteral("keyboard")));
    ASSERT_TRUE(typeOnTouchKeyboard(tapOn, QStringLiteral("djane")));
    ASSERT_TRUE(tap(QStringLiteral("streamingPasswordField")));
    ASSERT_TRUE(typeOnTouchKeyboard(tapOn, QStringLiteral("vinyl two")));
    ASSERT_TRUE(tap(QStringLiteral("streamingLoginButton")));

    EXPECT_TRUE(waitUntil([&] { return accountShown(QStringLiteral("Beatport LINK")); }, seconds(10)));
    EXPECT_FALSE(shown(QStringLiteral("streamingLoginDialog")));
    std::string grant;
    for (const auto& request : service.recorded())
        if (request.target == "/bp/auth/o/token/")
            grant = request.body;
    EXPECT_EQ(grant,
              "client_id=session-client&client_secret=session-secret&username=djane&password=vinyl%20two"
              "&grant_type=password");
}

// The third service pairs like the first, with a code shown on the screen; the account is kept
// only once the service has said that it may stream.
TEST_F(DjSession, TheThirdStreamingServiceIsPairedFromTheScreen)
{
    LoopbackHttpServer& service = g_session->streamingService;
    service.route("/sc/connect", {200, "OK", {}, "<html></html>"});
    service.route("/sc/pairing/codes",
                  {200, "OK", {}, R"({"code":"SC-4711","poll_token":"pt-1","poll_interval_seconds":"1"})"});
    service.routeSequence("/sc/pairing/codes/SC-4711", {{200, "OK", {}, R"({"status":"created"})"},
                                                        {200, "OK", {}, R"({"status":"confirmed"})"}});
    service.route("/sc/sign-in/pairing", {200, "OK", {}, R"({"access_token":"SC-T"})"});
    service.route("/sc/me/features",
                  {200, "OK", {}, R"({"urn":"soundcloud:users:42","features":{"content_high_tier":true}})"});
    const auto textOf = [this](const QString& name) {
        return probe()
            .find(name, {QStringLiteral("text")})
            .properties.value(QLatin1String("text"))
            .toString();
    };
    const auto accountShown = [&](const QString& label) {
        for (int row = 0; row < 4; ++row)
            if (probe()
                    .find(QStringLiteral("streamingAccount%1").arg(row), {QStringLiteral("text")})
                    .visible &&
                textOf(QStringLiteral("streamingAccount%1").arg(row)) == label)
                return true;
        return false;
    };

    const auto closed = atEnd([this] { tap(QStringLiteral("closeStreaming")); });
    ASSERT_TRUE(openStreamingServices());
    ASSERT_TRUE(waitShown(QStringLiteral("streamingService2")));
    EXPECT_EQ(probe()
                  .find(QStringLiteral("streamingService2"), {QStringLiteral("name")})
                  .properties.value(QLatin1String("name"))
                  .toString(),
              QStringLiteral("SoundCloud"));
    ASSERT_TRUE(tap(QStringLiteral("streamingAddAccount2")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingPairingDialog")));
    EXPECT_TRUE(
        waitUntil([&] { return textOf(QStringLiteral("streamingPairingCode")) == "SC-4711"; }, seconds(10)))
        << str(textOf(QStringLiteral("streamingPairingCode")));
    EXPECT_TRUE(waitUntil([&] { return accountShown(QStringLiteral("SoundCloud")); }, seconds(15)));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("streamingPairingDialog")); }, seconds(5)));

    std::vector<std::string> asked;
    std::string device;
    for (const auto& request : service.recorded()) {
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (path.rfind("/sc/", 0) != 0)
            continue;
        if (path == "/sc/pairing/codes")
            device = request.body;
        if (asked.empty() || asked.back() != path)
            asked.push_back(path);
    }
    // The network check, the code, two polls, the sign-in, then the account's tier.
    ASSERT_GE(asked.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 5),
              (std::vector<std::string>{"/sc/connect", "/sc/pairing/codes", "/sc/pairing/codes/SC-4711",
                                        "/sc/sign-in/pairing", "/sc/me/features"}));
    EXPECT_NE(device.find(R"("name":"Marlow DJ")"), std::string::npos) << device;
}

} // namespace
