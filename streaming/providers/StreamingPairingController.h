#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class StreamingProviderNext;

// Pairs a device: asks the service for a code, counts down until it expires, checks at the
// code's interval whether the user confirmed it, renews expired codes and gives up after
// repeated failures. All talk goes through events posted to the provider.
class StreamingPairingController
{
public:
    explicit StreamingPairingController(StreamingProviderNext& provider);
    // Stops and joins the poll; never called from the poll's own thread.
    ~StreamingPairingController();

    std::atomic<std::int32_t> failures{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> codeReceived{false};
    std::atomic<bool> error{false};
    std::atomic<std::int32_t> interval{2};
    std::atomic<std::int64_t> expiry{0};

    // Wakes a waiting code request.
    void codeAnswered(std::int32_t pollInterval, std::int64_t expiresAt);
    void codeFailed();

private:
    void requestPairingCode();
    void pairingLoop();
    void sleepSecond();
    std::int64_t secondsLeft();

    StreamingProviderNext& provider;
    std::mutex mutex;
    std::condition_variable condition;
    std::thread thread;
};
