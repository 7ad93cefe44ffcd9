// What a web server sends back, as the HTTP layer takes it in: its header lines through the
// header hook (status lines of redirects, lengths, the not-found line), its body through the
// write hook and the progress through the progress hook, for an answer held in memory and for
// a download; and the same bytes as a file of the response cache, read back.

#include "core/tests/fuzz/FuzzSupport.h"

#include "streaming/http/HTTPRequest.h"
#include "streaming/http/ResponseCache.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // As the streaming tests' loopback service answers.
    seeds.add("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
    seeds.add("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/track\r\nContent-Length: 18\r\n\r\n"
              "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ntttt");
    seeds.add("HTTP/1.1 404 Not Found\r\nContent-Length: 13\r\n\r\nno such route");
    seeds.add("HTTP/1.1 200 OK\r\nX-Upstream-Content-Length: unknown\r\nContent-Length:  007x\r\n\r\n{}");
    seeds.add("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n");
    seeds.add("HTTP/2 200\r\ncontent-length: 3\r\n\r\n{\"results\":[]}");
}

struct Heard
{
    std::uint64_t lengths = 0;
};

void feed(const std::string& input, bool download)
{
    auto request = std::make_shared<Streaming::HTTPRequest>();
    static QTemporaryDir folder;
    if (download)
        request->setOutputPath(folder.filePath(QStringLiteral("track.part")).toStdString());
    Heard heard;
    request->setCallback([&heard](const std::shared_ptr<Streaming::HTTPRequest>&, HTTPStatus stage,
                                  std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) {
        heard.lengths += stage == HTTPContentLength;
        return HTTPContinue;
    });
    Streaming::HTTPRequest* self = request.get();
    std::size_t at = 0;
    // Header lines up to the blank one; each answer of a redirect brings its own.
    while (at < input.size()) {
        std::size_t end = input.find('\n', at);
        end = end == std::string::npos ? input.size() : end + 1;
        std::string line = input.substr(at, end - at);
        at = end;
        if (Streaming::HTTPRequest::headerCallback(line.data(), 1, line.size(), self) != line.size())
            return;
        if (line == "\r\n" && input.compare(at, 5, "HTTP/") != 0)
            break;
    }
    std::uint64_t received = 0;
    for (std::size_t chunk = 0; at < input.size(); at += chunk) {
        chunk = std::min<std::size_t>(input.size() - at, 1 + (input[at] & 0x3f) * 64);
        std::string piece = input.substr(at, chunk);
        if (Streaming::HTTPRequest::writeCallback(piece.data(), 1, piece.size(), self) != piece.size())
            break;
        received += chunk;
        Streaming::HTTPRequest::progressCallback(self, std::int64_t(input.size()), std::int64_t(received), 0,
                                                 0);
    }
    qm25fuzz::check(request->responseText().size() <= Streaming::MaxResponseBytes,
                    "an answer in memory grew past its bound");
    qm25fuzz::check(download || heard.lengths == 0, "a length was reported for an answer in memory");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    static QTemporaryDir cacheRoot;
    qputenv("TMPDIR", cacheRoot.path().toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    feed(input, false);
    feed(input, true);

    const std::string key = Streaming::cacheKey(Streaming::CacheKeyData, "GET", "", {}, {}, input);
    Streaming::cacheWrite(key, input);
    if (input.size() <= Streaming::MaxResponseBytes)
        qm25fuzz::check(Streaming::cacheRead(key) == input, "a cache file read back otherwise");
    // One file at a time: a run leaves no folder of a hundred thousand answers to clear.
    std::remove((Streaming::cacheDirectory() + "/" + key + ".cache").c_str());
    return 0;
}
