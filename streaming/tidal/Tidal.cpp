/*
 * Runs service commands one at a time on a worker thread, so that callers need not wait for the
 * network. Callers hand over heap commands, which are queued under a mutex after older ones they
 * make pointless are taken out. The worker pops the front command and passes it to the API object
 * by its type code. Responses can reach the callback from two threads: aborts from the one that
 * enqueues, failures from the worker. Shutdown joins the worker before it frees the API and the
 * commands left over.
 */
#include "streaming/tidal/Tidal.h"

#include <vector>

namespace tidal {

// The API object must exist before the thread starts, because the loop uses it without a check. An
// empty factory gives a plain TidalAPI.
Tidal::Tidal(ResponseCallback function, ApiFactory factory) : callback(function)
{
    api = factory ? factory(function) : std::make_unique<TidalAPI>(function);
    workerThread = std::thread([this] { commandLoop(); });
}

Tidal::~Tidal()
{
    shutdown();
}

// Takes ownership of the command and frees it even if the receiver throws. The cast needs a
// catalogue command, which holds because only those are put into the replaced list.
void Tidal::abortCommand(TidalCommand* command, const ResponseCallback& tell)
{
    std::unique_ptr<TidalCommand> owned(command);
    TidalActionAbortedResponse response;
    response.action = static_cast<TidalCatalogueCommand*>(command)->action;
    if (tell)
        tell(&response);
}

// Takes ownership of the command in every case. The queue is rebuilt in its old order without the
// replaced commands, and the new one goes last.
void Tidal::enqueueCommand(TidalCommand* command)
{
    // The provider is told of the requests this one replaces after the queue is let go: its
    // receivers may well ask for something else straight away.
    std::vector<TidalCommand*> replaced;
    ResponseCallback tell;
    {
        std::unique_lock<std::mutex> lock(queueMutex);
        // Nobody runs or frees what comes after the end: it is freed here, unrun, like the
        // commands the end found queued.
        if (closed) {
            lock.unlock();
            delete command;
            return;
        }
        const std::int32_t code = command->type;
        std::deque<TidalCommand*> kept;
        while (!queue.empty()) {
            TidalCommand* queued = queue.front();
            queue.pop_front();
            if (code == 6) {
                const auto* newer = static_cast<TidalPlayCommand*>(command);
                // A newer play for the same deck drops the queued one without a response. With
                // plays for decks 1 and 2 queued, a new one for deck 2 leaves deck 1 alone; a deck
                // of 0 replaces nothing.
                if (queued->type == 6 && newer->deck > 0 &&
                    newer->deck == static_cast<TidalPlayCommand*>(queued)->deck) {
                    delete queued;
                    continue;
                }
            } else if (isTidalCatalogueCode(code) && isTidalCatalogueCode(queued->type)) {
                const auto* newer = static_cast<TidalCatalogueCommand*>(command);
                const auto* older = static_cast<TidalCatalogueCommand*>(queued);
                const bool sameKind = queued->type == code;
                const bool newSearch = code == 7;
                const bool sameCategorySearch =
                    queued->type == 7 && older->action.searchCategory == newer->action.searchCategory;
                // A new search (7) clears all queued catalogue commands. Any other catalogue
                // command clears those with its own code and queued searches of its
                // searchCategory.
                if (sameKind || newSearch || sameCategorySearch) {
                    replaced.push_back(queued);
                    continue;
                }
            }
            kept.push_back(queued);
        }
        queue.swap(kept);
        queue.push_back(command);
        wakeUp.notify_one();
        if (!replaced.empty())
            tell = callback;
    }
    for (TidalCommand* gone : replaced)
        abortCommand(gone, tell);
}

void Tidal::commandLoop()
{
    while (!quit) {
        TidalCommand* command = nullptr;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            // A loop, since a wait may end without a notification.
            while (queue.empty()) {
                if (quit)
                    return;
                wakeUp.wait(lock);
                if (quit && queue.empty())
                    return;
            }
            command = queue.front();
            queue.pop_front();
        }
        // The lock is released by now, so callers can enqueue during a slow request. The owner
        // frees the command on a throw as well.
        std::unique_ptr<TidalCommand> owned(command);
        try {
            // An exception leaving the thread function would end the process, so whatever is
            // thrown becomes an error response.
            runCommand(*command);
        } catch (...) {
            TidalAPIErrorResponse response;
            response.message = ContactFailure;
            callback(&response);
        }
    }
}

// The type code alone decides the cast, so it must match the command's real class. A code without
// a case, such as 4, is dropped without a response.
void Tidal::runCommand(TidalCommand& command)
{
    switch (command.type) {
    case 1:
        api->login(static_cast<TidalLoginCommand&>(command));
        break;
    case 2:
        api->logout();
        break;
    case 3:
        api->containerContent(static_cast<TidalGetContainerContentCommand&>(command));
        break;
    case 5:
        api->playlistTracks(static_cast<TidalGetPlaylistTracksCommand&>(command));
        break;
    case 6:
        api->play(static_cast<TidalPlayCommand&>(command));
        break;
    case 7:
        api->search(static_cast<TidalSearchCommand&>(command));
        break;
    case 8:
        api->albumTracks(static_cast<TidalGetAlbumTracksCommand&>(command));
        break;
    case 9:
        api->artistTracks(static_cast<TidalGetArtistTracksCommand&>(command));
        break;
    case 10:
        api->startPairing();
        break;
    case 11:
        api->cancelPairing();
        break;
    case 12:
        api->loginWithTokens(static_cast<TidalLoginTokenCommand&>(command));
        break;
    case 13:
        api->setSoundQuality(static_cast<TidalSetQualityCommand&>(command).quality);
        break;
    case 14:
        api->trackById(static_cast<TidalGetTrackByIDCommand&>(command));
        break;
    default:
        break;
    }
}

void Tidal::shutdown()
{
    // The destructor calls this again after an explicit shutdown; the second call must do nothing.
    if (shutDown)
        return;
    shutDown = true;
    if (workerThread.joinable()) {
        quit = true;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            // Taking the lock keeps this from falling between the worker's check of quit and its
            // wait, where the wake-up would be lost and the join would hang.
            wakeUp.notify_one();
        }
        // Waits for the command in progress, so the call must come from a thread other than the
        // worker.
        workerThread.join();
    }
    api.reset();
    std::deque<TidalCommand*> dropped;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        closed = true;
        // Commands still queued are freed without an abort response, and closed makes later ones
        // go the same way.
        dropped.swap(queue);
        callback = nullptr;
    }
    for (TidalCommand* command : dropped)
        delete command;
}

} // namespace tidal
