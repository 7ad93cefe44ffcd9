/*
 * Drives HTTPRequest and the WebApi client against a loopback server and checks what goes over the
 * wire, which stages are reported and how each run ends. A test sets up routes, makes a request,
 * usually hands it a Recorder's callback and then compares the recorded stages, the error fields
 * and the body with what it expects. The Recorder is shared between the test and the thread that
 * reports, so its list is kept under a mutex. Most runs block until the transfer is over; one is
 * started in the background to test a request released halfway. The last two tests need no server
 * and cover the printing of errors and Base64 decoding.
 */
#include "streaming/tests/LoopbackHttpServer.h"

#include "streaming/http/HTTPRequest.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <future>
#include <mutex>

using namespace Streaming;

namespace {

// One call of the callback; the time of arrival lets a test measure the gap between two reports.
struct Report
{
    HTTPStatus stage;
    std::uint64_t total;
    std::uint64_t downloaded;
    std::chrono::steady_clock::time_point at;
};

// Records every stage a request reports and answers stop at the stage asked for.
struct Recorder
{
    // Guards the reports, which a background transfer adds to while the test reads them.
    std::mutex mutex;
    std::vector<Report> reports;
    // Tests that leave this at 0 expect their transfer to run on, so 0 must not equal a stage they
    // pass through.
    int stopAt = 0;
    // Runs on the reporting thread at each progress report; set it before the request starts.
    std::function<void()> onProgress;

    // The returned function holds a bare pointer to this Recorder, which must therefore outlive
    // the last report.
    HTTPCallback callback()
    {
        return [this](const std::shared_ptr<HTTPRequest>&, HTTPStatus stage, std::uint64_t total,
                      std::uint64_t downloaded, std::uint64_t, std::uint64_t) {
            // The hook is copied under the lock but called after it is released, so a hook may
            // block, join a thread or read the Recorder without a deadlock.
            std::function<void()> hook;
            {
                std::lock_guard<std::mutex> lock(mutex);
                reports.push_back({stage, total, downloaded, std::chrono::steady_clock::now()});
                if (stage == HTTPProgress)
                    hook = onProgress;
            }
            if (hook)
                hook();
            return stage == stopAt ? HTTPStop : HTTPContinue;
        };
    }
    // Folds neighbouring repeats into one entry: started, progress, progress, completed gives
    // three stages. A stage that comes back after a different one is listed again.
    std::vector<HTTPStatus> stages()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<HTTPStatus> list;
        for (const Report& report : reports)
            if (list.empty() || list.back() != report.stage)
                list.push_back(report.stage);
        return list;
    }
};

// 400 kB in pieces of 4 kB 10 ms apart: a transfer of about a second.
LoopbackHttpServer::Route slowAnswer()
{
    return {200, "OK", {}, std::string(400000, 's'), true, 4000, std::chrono::milliseconds(10)};
}

class TestClient : public WebApi
{
public:
    using WebApi::currentRequest;
};

} // namespace

TEST(HTTPRequest, RequestIsBuiltAsTheServiceExpectsIt)
{
    LoopbackHttpServer server;
    server.route("/q", {});
    struct Case
    {
        const char* address;
        std::map<std::string, std::string> query;
        std::string target;
    };
    // The map sorts its keys, so a precedes b whatever order they are written in. The joint is '?'
    // for a bare address, '&' after an existing query and nothing where the address already ends
    // in '&'. Spaces, '&' and '=' inside values are percent-encoded, and an empty map leaves the
    // address as it was.
    const Case cases[] = {
        {"/q", {{"b", "x y"}, {"a", "1"}}, "/q?a=1&b=x%20y"},
        {"/q?z=0", {{"b", "x y"}}, "/q?z=0&b=x%20y"},
        {"/q?z=0&", {{"b", "&="}}, "/q?z=0&b=%26%3D"},
        {"/q", {}, "/q"},
    };
    for (const Case& c : cases) {
        TestClient client;
        // Set on the client's template, not on the request, to show that newRequest carries
        // template headers over.
        client.requestTemplate().headers["X-Client"] = "template";
        auto request = client.newRequest();
        // Whatever the method is called, the pairs passed here are expected in the query string of
        // the target.
        WebApi::applyHeaders(request, c.query);
        ASSERT_TRUE(client.httpGet(request, server.url(c.address))) << c.address;
        // The server records a request before it answers, so after a finished GET the last entry
        // belongs to this case.
        const auto sent = server.recorded().back();
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.target, c.target);
        EXPECT_EQ(sent.headers.at("User-Agent"), "HalcyonOS/1.0 MarlowDJ");
        EXPECT_EQ(sent.headers.at("X-Client"), "template");
        EXPECT_EQ(request->fullUrl(), server.url(c.target));
    }
}

TEST(HTTPRequest, PostBodiesCarryTheirContentType)
{
    LoopbackHttpServer server;
    server.route("/p", {});
    TestClient client;

    auto form = client.newRequest();
    // Form pairs are sorted and encoded like a query: "1 +" becomes 1%20%2B, as a bare '+' would
    // be read as a space in a form body.
    form->setFormParameters({{"b", "2"}, {"a", "1 +"}});
    ASSERT_TRUE(client.httpPost(form, server.url("/p")));
    auto sent = server.recorded().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, "a=1%20%2B&b=2");
    EXPECT_EQ(sent.headers.at("Content-Type"), "application/x-www-form-urlencoded");

    auto json = client.newRequest();
    json->setJsonBody("{\"k\":1}");
    ASSERT_TRUE(client.httpPost(json, server.url("/p")));
    sent = server.recorded().back();
    EXPECT_EQ(sent.body, "{\"k\":1}");
    EXPECT_EQ(sent.headers.at("Content-Type"), "application/json");

    // A Content-Type the caller sets wins over the one that form parameters would bring.
    auto own = client.newRequest();
    own->setHeaders({{"Content-Type", "text/plain"}});
    own->setFormParameters({{"a", "1"}});
    ASSERT_TRUE(client.httpPost(own, server.url("/p")));
    EXPECT_EQ(server.recorded().back().headers.at("Content-Type"), "text/plain");
}

TEST(HTTPRequest, FailuresAndAnswersEndAsTheirStatusSays)
{
    LoopbackHttpServer server;
    server.route("/500", {500, "Internal Server Error", {}, "the body of an error"});
    // Announces 20000 bytes and drops the connection after 5000, so the body ends short of its
    // length.
    server.route("/early",
                 {200, "OK", {}, std::string(20000, 'x'), true, 1000, std::chrono::milliseconds(0), 5000});
    // A 200 answer with "404 Not Found" inside a header line is expected to fail and to keep none
    // of its body.
    server.route("/note", {200, "OK", {"X-Note: 404 Not Found"}, "hidden"});
    // One byte above the limit with its length announced, so it can be refused before any of the
    // body is kept.
    server.route("/huge", {200, "OK", {}, std::string(MaxResponseBytes + 1, 'h')});
    // The same body without a length: its size shows only as the bytes arrive, and part of it may
    // have been stored by then.
    LoopbackHttpServer::Route streamed{200, "OK", {}, std::string(MaxResponseBytes + 1, 'h')};
    streamed.contentLength = false;
    server.route("/streamed", streamed);
    struct Case
    {
        const char* path;
        bool result;
        // The HTTP status when the run fails, 0 when it succeeds; a 500 with a full answer counts
        // as success.
        std::int32_t errorCode;
        // A null pointer means the text is not compared, because how much arrived before the
        // failure is not fixed.
        const char* body;
        HTTPStatus last;
    };
    const Case cases[] = {
        {"/missing", false, 404, "", HTTPFailed},    {"/500", true, 0, "the body of an error", HTTPCompleted},
        {"/early", false, 200, nullptr, HTTPFailed}, {"/note", false, 200, "", HTTPFailed},
        {"/huge", false, 200, "", HTTPFailed},       {"/streamed", false, 200, nullptr, HTTPFailed},
    };
    for (const Case& c : cases) {
        TestClient client;
        Recorder recorder;
        auto request = client.newRequest();
        request->setCallback(recorder.callback());
        EXPECT_EQ(client.httpGet(request, server.url(c.path)), c.result) << c.path;
        EXPECT_EQ(request->errorCode(), c.errorCode) << c.path;
        EXPECT_EQ(request->hasError(), !c.result) << c.path;
        if (c.body)
            EXPECT_EQ(request->responseText(), c.body) << c.path;
        // Holds for every case, including those whose text is not compared.
        EXPECT_LE(request->responseText().size(), MaxResponseBytes) << c.path;
        const auto stages = recorder.stages();
        ASSERT_FALSE(stages.empty());
        EXPECT_EQ(stages.front(), HTTPStarted) << c.path;
        EXPECT_EQ(stages.back(), c.last) << c.path;
    }
}

TEST(HTTPRequest, StopsAndCancellationsEndTheTransfer)
{
    LoopbackHttpServer server;
    const LoopbackHttpServer::Route slow = slowAnswer();
    server.route("/slow", slow);
    QTemporaryDir folder;
    const std::string file = folder.filePath("out.bin").toStdString();

    // Stop at the start: nothing is sent and nothing more is reported.
    {
        TestClient client;
        Recorder recorder;
        recorder.stopAt = HTTPStarted;
        auto request = client.newRequest();
        request->setCallback(recorder.callback());
        EXPECT_FALSE(client.httpGet(request, server.url("/slow")));
        EXPECT_EQ(recorder.stages(), std::vector<HTTPStatus>{HTTPStarted});
        EXPECT_EQ(server.requestCount(), 0u);
    }
    // A stop answered at the length or at a progress report aborts, and says so.
    for (HTTPStatus stopAt : {HTTPContentLength, HTTPProgress}) {
        TestClient client;
        Recorder recorder;
        recorder.stopAt = stopAt;
        auto request = client.newRequest();
        request->setOutputPath(file);
        request->setCallback(recorder.callback());
        EXPECT_FALSE(client.httpGet(request, server.url("/slow")));
        const auto stages = recorder.stages();
        EXPECT_EQ(stages.back(), HTTPAborted) << stopAt;
        // stages() folds repeats, so a count of 1 means the stage was not taken up again after
        // another one.
        EXPECT_EQ(std::count(stages.begin(), stages.end(), stopAt), 1) << stopAt;
    }
    // cancelRequest from another thread: the run returns false and reports nothing more.
    {
        TestClient client;
        Recorder recorder;
        auto request = client.newRequest();
        request->setCallback(recorder.callback());
        // The hook joins the cancelling thread before the callback returns, so the cancellation is
        // complete while the transfer is still inside its own report. cancelRequest must not wait
        // for the transfer here, or both would hang. The callback itself still answers continue,
        // so only the cancellation can end the run.
        recorder.onProgress = [&] { std::thread([&] { client.cancelRequest(); }).join(); };
        EXPECT_FALSE(client.httpGet(request, server.url("/slow")));
        EXPECT_TRUE(request->isCancelled());
        // Unlike a stop answered by the callback, a cancellation is not followed by HTTPAborted.
        EXPECT_EQ(recorder.stages().back(), HTTPProgress);
        EXPECT_LT(request->responseText().size(), slow.body.size());
    }
}

TEST(HTTPRequest, PerRequestTimeoutEndsAStalledAnswer)
{
    LoopbackHttpServer server;
    // Status line and headers arrive at once, but the four announced bytes are held back, so only
    // the request's timeout can end the wait.
    LoopbackHttpServer::Route stalled{200, "OK", {}, "late"};
    stalled.holdBody = true;
    server.route("/stalled", stalled);
    TestClient client;
    Recorder recorder;
    auto request = client.newRequest();
    request->setTimeout(200);
    request->setCallback(recorder.callback());
    EXPECT_FALSE(client.httpGet(request, server.url("/stalled")));
    EXPECT_TRUE(request->hasError());
    EXPECT_EQ(recorder.stages().back(), HTTPFailed);
    // The request is over by now; this frees the server's worker still waiting before the body.
    server.release();
}

TEST(HTTPRequest, DownloadReportsLengthAndSparseProgress)
{
    LoopbackHttpServer server;
    // Sent as 100 pieces 5 ms apart, the body takes at least about half a second, far more pieces
    // than the spacing checked below allows reports.
    const std::string body(300000, 'd');
    server.route(
        "/file",
        {200, "OK", {"X-Upstream-Content-Length: unknown"}, body, true, 3000, std::chrono::milliseconds(5)});
    QTemporaryDir folder;
    const std::string file = folder.filePath("track.mp3").toStdString();
    TestClient client;
    Recorder recorder;
    auto request = client.newRequest();
    request->setOutputPath(file);
    request->setCallback(recorder.callback());
    ASSERT_TRUE(client.httpGet(request, server.url("/file")));

    std::vector<Report> reports = recorder.reports;
    // The header without digits gives no length; the real one gives exactly one.
    std::vector<std::uint64_t> lengths;
    for (const Report& r : reports)
        if (r.stage == HTTPContentLength)
            lengths.push_back(r.total);
    EXPECT_EQ(lengths, std::vector<std::uint64_t>{body.size()});
    int progress = 0;
    std::chrono::steady_clock::time_point previous;
    for (const Report& r : reports) {
        if (r.stage != HTTPProgress)
            continue;
        // The first report has no predecessor to be measured against; each later one must come at
        // least 99 ms after the one before.
        if (progress++ > 0)
            EXPECT_GE(r.at - previous, std::chrono::milliseconds(99));
        previous = r.at;
    }
    EXPECT_GE(progress, 1);
    EXPECT_EQ(reports.back().stage, HTTPCompleted);
    std::ifstream written(file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, body);
    // With an output path set, the body goes to the file and not into the response text.
    EXPECT_TRUE(request->responseText().empty());
}

TEST(HTTPRequest, BadNetworkSimulationStallsAtHalfAndLeavesNoFile)
{
    LoopbackHttpServer server;
    const std::string body(200000, 'b');
    server.route("/file", {200, "OK", {}, body, true, 2000, std::chrono::milliseconds(5)});
    QTemporaryDir folder;
    const std::string file = folder.filePath("track.mp3").toStdString();
    auto request = std::make_shared<HTTPRequest>();
    Recorder recorder;
    request->setOutputPath(file);
    request->setSimulateBadNetwork(true);
    request->setBadNetworkDelay(std::chrono::milliseconds(50));
    request->setCallback(recorder.callback());
    // The request is run without a client here, so prepare has to give it address and method
    // before perform.
    request->prepare(false, server.url("/file"), "GET");
    EXPECT_FALSE(request->perform());
    // The server's route answers 200; the 502 and its text come from the simulation.
    EXPECT_EQ(request->errorCode(), 502);
    EXPECT_EQ(request->errorText(), "SimBadNetwork Failure");
    EXPECT_EQ(recorder.stages().back(), HTTPFailed);
    // Half of 200000 bytes: no progress report may show more than 100000 downloaded.
    for (const Report& r : recorder.reports)
        if (r.stage == HTTPProgress)
            EXPECT_LE(r.downloaded, body.size() / 2);
    EXPECT_FALSE(std::ifstream(file).good());
}

TEST(HTTPRequest, RequestThatNeverRanDiesAtOnce)
{
    // Before any run the request holds nothing that its destructor must wait for.
    auto request = makeRequest(RequestTemplate{});
    request.reset();
    TestClient client;
    // The returned pointer is dropped at once, so cancelRequest meets a client whose request never
    // ran. The test passes by reaching its end without blocking.
    client.newRequest();
    client.cancelRequest();
}

TEST(HTTPRequest, ARequestItsOwnerLetsGoMidTransferEndsWithoutAnotherWord)
{
    LoopbackHttpServer server;
    const LoopbackHttpServer::Route slow = slowAnswer();
    server.route("/slow", slow);
    Recorder recorder;
    std::promise<void> progressed;
    std::once_flag once;
    // Progress is reported many times, but a promise may be fulfilled only once; a second
    // set_value would throw.
    recorder.onProgress = [&] { std::call_once(once, [&] { progressed.set_value(); }); };
    auto request = makeRequest(RequestTemplate{});
    request->startGet(server.url("/slow"), recorder.callback());
    ASSERT_EQ(progressed.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    // A weak pointer shows when the request is destroyed without keeping it alive itself.
    const std::weak_ptr<HTTPRequest> watched = request;
    std::size_t heard;
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        heard = recorder.reports.size();
    }
    request.reset();
    // The full transfer takes about a second, so it could finish within this wait; the check for
    // HTTPCompleted at the end is what tells a cut transfer from one that ran out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!watched.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(watched.expired()) << "the transfer ran on after its owner let it go";
    std::lock_guard<std::mutex> lock(recorder.mutex);
    // At most the report already under way when the owner let go.
    EXPECT_LE(recorder.reports.size(), heard + 1);
    for (const Report& report : recorder.reports)
        EXPECT_NE(report.stage, HTTPCompleted);
}

TEST(RequestError, PrintsItsTypeByNameAndItsMessage)
{
    // Codes without a name, here 9 and -1, print an empty type but still print their message.
    const std::pair<RequestError, const char*> cases[] = {
        {{2, "bad token"}, "Error type encountered: AUTHORIZATION; Message: bad token\n"},
        {{0, ""}, "Error type encountered: NONE; Message: \n"},
        {{5, "Failed to get results"}, "Error type encountered: API; Message: Failed to get results\n"},
        {{9, "odd"}, "Error type encountered: ; Message: odd\n"},
        {{-1, "negative"}, "Error type encountered: ; Message: negative\n"},
    };
    for (const auto& [error, line] : cases) {
        testing::internal::CaptureStdout();
        error.print();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    }
}

TEST(HTTPRequest, Base64DecodesUpToItsEnd)
{
    // Padding is optional, and bits that fill no whole byte are dropped: the six characters of
    // "aGVsbA" hold 36 bits, which give 4 bytes. Decoding ends at the first character outside the
    // alphabet, so "aGVs*bG8" yields only the 3 bytes before the '*'.
    const std::pair<const char*, const char*> cases[] = {
        {"aGVsbG8=", "hello"}, {"aGVsbA", "hell"}, {"aGU", "he"}, {"aGVs*bG8", "hel"}, {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(base64Decode(text), expected) << text;
}
