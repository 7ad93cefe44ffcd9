/*
 * Checks over a real loopback HTTPS connection that requests succeed only when the configured
 * trust bundle vouches for the server. The fixture makes its keys and certificates with openssl,
 * starts a Python server and learns its port from the server's output. The test then switches the
 * bundle path between requests, each made with a new client.
 */
#include "streaming/http/HTTPRequest.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using namespace Streaming;

namespace {

// False if the program cannot start, runs past 30 seconds or exits with a code other than 0.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// A certificate authority of the test's own, a server certificate for 127.0.0.1 signed by it,
// and an HTTPS server on loopback that presents it.
struct TlsFixture : ::testing::Test
{
    QTemporaryDir folder;
    QProcess server;
    std::string address;

    QString file(const char* name) const { return folder.filePath(QLatin1String(name)); }

    void SetUp() override
    {
        const QString openssl = QStringLiteral("openssl");
        ASSERT_TRUE(run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", file("ca.key"),
                                  "-out", file("ca.pem"), "-days", "2", "-subj", "/CN=Loopback Test CA"}));
        ASSERT_TRUE(run(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", file("server.key"),
                                  "-out", file("server.csr"), "-subj", "/CN=127.0.0.1"}));
        // The address belongs in subjectAltName because the requests name the host by IP. The file
        // is closed before openssl reads it, so that no buffered text is missing.
        QFile extensions(file("san.cnf"));
        ASSERT_TRUE(extensions.open(QIODevice::WriteOnly));
        extensions.write("subjectAltName=IP:127.0.0.1\n");
        extensions.close();
        ASSERT_TRUE(run(openssl, {"x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey",
                                  file("ca.key"), "-CAcreateserial", "-out", file("server.pem"), "-days", "2",
                                  "-extfile", file("san.cnf")}));
        server.start(QStringLiteral("python3"), {QStringLiteral(QM25_STREAMING_TEST_DATA "/tls_server.py"),
                                                 file("server.pem"), file("server.key")});
        ASSERT_TRUE(server.waitForStarted(10000));
        ASSERT_TRUE(server.waitForReadyRead(10000));
        address = "https://127.0.0.1:" + server.readLine().trimmed().toStdString() + "/";
    }
    void TearDown() override
    {
        // The bundle path is not held by the fixture, so it is reset here.
        setTrustBundlePath(std::string());
        server.closeWriteChannel();
        if (!server.waitForFinished(5000))
            server.kill();
    }

    bool get(const std::function<void(HTTPRequest&)>& setUp = {})
    {
        WebApi client;
        auto request = client.newRequest();
        if (setUp)
            setUp(*request);
        const bool ok = client.httpGet(request, address);
        return ok && request->responseText() == "secure";
    }
};

} // namespace

TEST_F(TlsFixture, PeersAreVerifiedAgainstTheConfiguredBundle)
{
    setTrustBundlePath(file("ca.pem").toStdString());
    // Success here shows that the server answers, so the failures below come from the bundle.
    EXPECT_TRUE(get());

    // The system store does not know our authority; no option talks the layer out of checking.
    setTrustBundlePath("/etc/ssl/certs/ca-certificates.crt");
    EXPECT_FALSE(get());
    EXPECT_FALSE(get([](HTTPRequest& request) {
        request.setOption(CURLOPT_SSL_VERIFYPEER, 0);
        request.setOption(CURLOPT_SSL_VERIFYHOST, 0);
    }));
    // SetUp makes no such file: a bundle that cannot be read must fail the request.
    setTrustBundlePath(file("missing.pem").toStdString());
    EXPECT_FALSE(get());
}
