/*
 * Pairs the user's account by a code: a controller's thread asks for a code, then checks at
 * intervals whether it has been accepted, and renews it when it expires. Requests leave as
 * provider events; the answers arrive in the provider's methods, which pass them to the current
 * controller under pairingMutex. Pairing ends on success, on stopPairing() or on the fourth
 * failure. Each of these first takes the controller out of the provider under the lock and deletes
 * it afterwards, because deletion waits for the thread.
 */
#include "streaming/providers/StreamingPairingController.h"

#include "core/util/LoggingCategories.h"
#include "streaming/providers/StreamingProviderNext.h"

#include <nlohmann/json.hpp>

StreamingPairingController::StreamingPairingController(StreamingProviderNext& owner) : provider(owner)
{
    // Started in the body, when the members are initialised, because the loop uses them at once.
    thread = std::thread([this] { pairingLoop(); });
}

// Must not run on the pairing thread, which cannot join itself.
StreamingPairingController::~StreamingPairingController()
{
    {
        // Set under the mutex, so that requestPairingCode() cannot miss the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    condition.notify_all();
    thread.join();
}

void StreamingPairingController::codeAnswered(std::int32_t pollInterval, std::int64_t expiresAt)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        interval = pollInterval;
        codeReceived = true;
        expiry = expiresAt;
    }
    condition.notify_all();
}

void StreamingPairingController::codeFailed()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        error = true;
    }
    condition.notify_all();
}

void StreamingPairingController::requestPairingCode()
{
    // Held from the reset of the flags until wait() releases it, so a fast answer cannot be lost
    // or wiped. For the same reason postEvent must not deliver the answer on this thread before it
    // returns.
    std::unique_lock<std::mutex> lock(mutex);
    codeReceived = false;
    error = false;
    provider.postEvent(std::make_shared<StreamingGetPairingCodeEvent>());
    // There is no time limit: only a code, a failure or a stop ends the wait. After a failure the
    // old interval and expiry still stand.
    condition.wait(lock, [this] { return codeReceived || stop || error; });
}

void StreamingPairingController::sleepSecond()
{
    provider.clock.sleepSecond(stop);
}

std::int64_t StreamingPairingController::secondsLeft()
{
    const std::int64_t now = provider.clock.wallSeconds();
    // Read once, so that the comparison and the subtraction agree even if a new code arrives
    // between them. At 100 with an expiry of 160 this gives 60; at 200 it gives 0.
    const std::int64_t end = expiry;
    return now < end ? end - now : 0;
}

void StreamingPairingController::pairingLoop()
{
    requestPairingCode();
    sleepSecond();
    for (;;) {
        if (stop || failures > 3)
            return;
        provider.postEvent(std::make_shared<StreamingCheckPairingCodeEvent>());
        // Copied for the whole round, so a renewed code's interval counts from the next check. An
        // interval of 5 means five one-second sleeps between checks.
        std::int32_t ticks = interval;
        std::int64_t left = secondsLeft();
        if (ticks == 0) {
            if (left == 0 && !stop)
                requestPairingCode();
            // An answer without an interval must not turn the checks into a busy loop.
            sleepSecond();
            continue;
        }
        // Count down to the next check; an expired code is renewed on the way.
        for (;;) {
            if (failures > 2)
                break;
            if (!stop)
                emit provider.pairingCountdown(int(left));
            sleepSecond();
            if (stop)
                break;
            left = secondsLeft();
            --ticks;
            if (left == 0) {
                if (!stop) {
                    // With an interval of 5 and a code that expires on the second tick, the code
                    // is renewed here and the remaining three ticks still run before the next
                    // check.
                    requestPairingCode();
                    // The renewed code's time, so that the end of this interval does not
                    // ask for yet another one.
                    left = secondsLeft();
                }
                if (ticks > 0)
                    continue;
                break;
            }
            if (ticks > 0)
                continue;
            break;
        }
        // The time can still be 0 here, for instance when the renewal failed; another code is then
        // asked for before the next check.
        if (left == 0 && !stop)
            requestPairingCode();
    }
}

// Blocks until the pairing thread has ended, so it is called without pairingMutex. Null is allowed
// and does nothing.
void StreamingProviderNext::destroyController(StreamingPairingController* controller)
{
    delete controller;
}

void StreamingProviderNext::initiatePairing()
{
    StreamingPairingController* previous;
    {
        std::lock_guard<std::mutex> lock(pairingMutex);
        previous = pairingController;
        // The new controller is in place before the old one goes, so isPairing() stays true during
        // the change.
        pairingController = new StreamingPairingController(*this);
    }
    destroyController(previous);
}

void StreamingProviderNext::stopPairing()
{
    StreamingPairingController* controller;
    {
        std::lock_guard<std::mutex> lock(pairingMutex);
        controller = pairingController;
        pairingController = nullptr;
    }
    destroyController(controller);
}

bool StreamingProviderNext::isPairing()
{
    std::lock_guard<std::mutex> lock(pairingMutex);
    return pairingController != nullptr;
}

void StreamingProviderNext::pairingCodeAnswered(const StreamingGetPairingCodeEvent& event)
{
    {
        std::lock_guard<std::mutex> lock(pairingMutex);
        // An answer that comes after pairing was stopped is dropped, and its code is not shown.
        if (!pairingController)
            return;
        pairingController->codeAnswered(event.pollInterval, event.expiry);
    }
    // Emitted after the lock is released, so a directly connected slot may call isPairing() or
    // stopPairing() without hanging.
    emit pairingCode(QString::fromStdString(event.pairingCode));
    emit pairingURI(QString::fromStdString(event.pairingUri));
}

void StreamingProviderNext::pairingChecked(const StreamingCheckPairingCodeEvent& event)
{
    // Not paired yet is no failure; the loop simply checks again.
    if (!event.paired)
        return;
    StreamingPairingController* controller;
    {
        std::lock_guard<std::mutex> lock(pairingMutex);
        // Whoever takes the pointer finishes the pairing: a second positive answer finds null and
        // does not log in again.
        controller = pairingController;
        pairingController = nullptr;
    }
    if (!controller)
        return;
    destroyController(controller);
    const nlohmann::json object = {{"provider", name().toStdString()},
                                   {"accessToken", event.accessToken},
                                   {"refreshToken", event.refreshToken}};
    setAccountLabel(name());
    const QString text = QString::fromStdString(object.dump());
    {
        std::lock_guard<std::mutex> lock(authMutex);
        authString = text;
    }
    loginToService(name(), text);
}

void StreamingProviderNext::pairingFailed(const StreamingEventPtr& event)
{
    // A failure already reported for this event or its parents is not counted twice.
    if (!event->claimReport())
        return;
    StreamingPairingController* gaveUp = nullptr;
    {
        std::lock_guard<std::mutex> lock(pairingMutex);
        if (!pairingController) {
            qCDebug(lcStreamingEvents) << "Received GetPairingCodeEvent but pairingController is undefined";
            return;
        }
        // Failed code requests and failed checks share this count.
        const std::int32_t failures = ++pairingController->failures;
        // Only a code request has the thread waiting in requestPairingCode(); a failed check has
        // no one to wake.
        if (event->type == StreamingEventGetPairingCode)
            pairingController->codeFailed();
        if (failures >= 4) {
            gaveUp = pairingController;
            pairingController = nullptr;
        }
    }
    if (!gaveUp)
        return;
    destroyController(gaveUp);
    emit loginFailed(name(), "Unable to contact the " + name() + " servers at this time. Please try again.",
                     false);
    emit hideLoginDialog();
}
