// A streaming service on the real program: the DJ finds it among the services, logs in to it on
// the touch keyboard, and the account is kept. The service is a fake on loopback that the
// player's settings point at.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

TEST_F(DjSession, AStreamingServiceIsLoggedInToFromTheScreen)
{
    LoopbackHttpServer& service = g_session->streamingService;
    service.route("/v1/login/username",
                  {200, "OK", {}, R"({"userId":7,"sessionId":"s-1","countryCode":"NO"})"});

    if (!shown(QStringLiteral("quickBrowserSourceMenu")))
        ASSERT_TRUE(tap(QStringLiteral("sourceButton")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingSource")));
    ASSERT_TRUE(tap(QStringLiteral("streamingSource")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingView")));
    const auto closed = atEnd([this] { tap(QStringLiteral("closeStreaming")); });

    ASSERT_TRUE(tap(QStringLiteral("streamingServicesButton")));
    ASSERT_TRUE(waitShown(QStringLiteral("streamingService0")));
    EXPECT_EQ(probe()
                  .find(QStringLiteral("streamingService0"), {QStringLiteral("name")})
                  .properties.value(QLatin1String("name"))
                  .toString(),
              QStringLiteral("TIDAL"));
    const auto login = [this] {
        if (!shown(QStringLiteral("streamingLoginDialog"))) {
            if (auto tapped = tap(QStringLiteral("streamingAddAccount0")); !tapped)
                return tapped;
        }
        if (auto up = waitShown(QStringLiteral("keyboard")); !up)
            return up;
        const auto tapper = [this](const QString& name) { return tap(name); };
        if (auto typed = typeOnTouchKeyboard(tapper, QStringLiteral("dj")); !typed)
            return typed;
        if (auto tapped = tap(QStringLiteral("keyboardEnter")); !tapped)
            return tapped;
        if (auto typed = typeOnTouchKeyboard(tapper, QStringLiteral("secret")); !typed)
            return typed;
        return tap(QStringLiteral("streamingLoginButton"));
    };

    // The service's first password login of a run asks for a pairing instead: the dialog comes
    // back and says so; the second login goes through.
    ASSERT_TRUE(login());
    ASSERT_TRUE(waitShown(QStringLiteral("streamingLoginError"), seconds(10)));
    EXPECT_EQ(probe()
                  .find(QStringLiteral("streamingLoginError"), {QStringLiteral("text")})
                  .properties.value(QLatin1String("text"))
                  .toString(),
              QStringLiteral("TIDAL session expired. Please pair again."));
    ASSERT_TRUE(login());
    ASSERT_TRUE(waitShown(QStringLiteral("streamingAccount0"), seconds(10)));
    EXPECT_EQ(probe()
                  .find(QStringLiteral("streamingAccount0"), {QStringLiteral("text")})
                  .properties.value(QLatin1String("text"))
                  .toString(),
              QStringLiteral("dj"));
    EXPECT_FALSE(shown(QStringLiteral("streamingLoginDialog")));

    const auto sent = service.recorded();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& request : sent) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target.substr(0, 19), "/v1/login/username");
        EXPECT_NE(request.body.find("username=dj"), std::string::npos);
    }
}

} // namespace
