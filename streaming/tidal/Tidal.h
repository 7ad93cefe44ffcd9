#pragma once

#include "streaming/tidal/TidalAPI.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tidal {

// The Tidal session worker: runs the provider's commands one at a time on its own thread,
// and drops or aborts queued ones that a newer command makes pointless.
class Tidal
{
public:
    // A factory lets the caller supply the API object; by default it is a plain TidalAPI.
    using ApiFactory = std::function<std::unique_ptr<TidalAPI>(ResponseCallback)>;

    explicit Tidal(ResponseCallback callback, ApiFactory factory = {});
    ~Tidal();
    Tidal(const Tidal&) = delete;
    Tidal& operator=(const Tidal&) = delete;

    // Takes ownership of the command.
    void enqueueCommand(TidalCommand* command);
    void shutdown();
    // True from the moment shutdown began: the running command is the last one.
    bool isQuitting() const { return quit; }

    static constexpr const char* ContactFailure = "Unable to contact the TIDAL servers. Please try again.";

private:
    void commandLoop();
    void runCommand(TidalCommand& command);
    static void abortCommand(TidalCommand* command, const ResponseCallback& tell);

    std::atomic<bool> quit{false};
    std::thread workerThread;
    std::mutex queueMutex;
    ResponseCallback callback;
    std::deque<TidalCommand*> queue;
    std::condition_variable wakeUp;
    std::unique_ptr<TidalAPI> api;
    bool shutDown = false;
    // Set under queueMutex once the queue was let go: later commands are freed as they come.
    bool closed = false;
};

} // namespace tidal
