#pragma once

#include "streaming/api/CatalogueRecords.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Every request of a next-generation provider travels as one of these: shared by the queue,
// the in-flight list, the service client and wrapper events; the last holder frees it.
enum StreamingEventType : std::int32_t
{
    StreamingEventLogin = 1,
    StreamingEventLogout = 2,
    StreamingEventGetPairingCode = 3,
    StreamingEventCheckPairingCode = 4,
    StreamingEventCancelPairing = 5,
    StreamingEventSetConfigOption = 6,
    StreamingEventGetTracks = 7,
    StreamingEventGetPlaylists = 8,
    StreamingEventGetCategories = 9,
    StreamingEventGetAlbums = 10,
    StreamingEventGetArtists = 11,
    StreamingEventGetTrack = 12,
    StreamingEventSearch = 13,
    StreamingEventEventCancelled = 14,
    StreamingEventEventRetry = 15,
    StreamingEventEventDispatch = 16,
    StreamingEventDeckLoadedStatus = 17,
    StreamingEventTrackPosition = 18,
};

// Which loading indicator an event drives.
enum StreamingLoadingKind : std::int32_t
{
    StreamingLoadingNone = 0,
    StreamingLoadingCategory = 1,
    StreamingLoadingTrackList = 2,
    StreamingLoadingTrack = 3,
    StreamingLoadingSearch = 4,
};

class StreamingEvent
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    StreamingEvent(std::int32_t type, std::int32_t loadingKind, const std::string& key);
    virtual ~StreamingEvent() = default;
    StreamingEvent(const StreamingEvent&) = delete;
    StreamingEvent& operator=(const StreamingEvent&) = delete;

    virtual void setError(std::int32_t code, const std::string& message, bool retryable);
    // Marks this event and every ancestor completed.
    void markCompleted();
    // The first claim anywhere in a chain wins, once.
    bool claimReport();

    std::string key() const;
    void setKey(const std::string& key);
    std::int32_t retriesLeft() const;
    // Takes one attempt and answers how many are left.
    std::int32_t spendRetry();
    bool isCompleted() const;
    bool isCancelled() const;
    // Supersession: cancelled, and completed with its ancestors.
    void cancel();
    bool isFailed() const;
    // A retry is scheduled: the failure and its text are forgotten.
    void clearFailure();
    bool isReported() const;
    std::int32_t errorCode() const;
    std::string errorMessage() const;
    TimePoint firstDispatchTime() const;
    TimePoint lastDispatchTime() const;
    void setFirstDispatchTime(TimePoint time);
    void setLastDispatchTime(TimePoint time);
    std::shared_ptr<StreamingEvent> parent() const;
    void setParent(const std::shared_ptr<StreamingEvent>& parent);
    std::int32_t loadingKind() const;
    void setLoadingKind(std::int32_t kind);

    // The identifier of the browse container this event loads, for the loading indicators.
    virtual std::string containerId() const { return std::string(); }
    // The request whose cancellation the user is told about; null when there is none.
    virtual const Streaming::APIAction* cancellableAction() const { return nullptr; }

    const std::int32_t type;
    bool dispatchWhenCompleted = false;

protected:
    mutable std::mutex mutex;

private:
    void markCompletedLocked();

    std::string m_key;
    std::int32_t m_loadingKind;
    std::int32_t m_retriesLeft = 3;
    bool completed = false;
    bool cancelled = false;
    bool failed = false;
    bool reported = false;
    std::int32_t m_errorCode = 0;
    std::string m_errorMessage;
    TimePoint m_firstDispatchTime{};
    TimePoint m_lastDispatchTime{};
    std::shared_ptr<StreamingEvent> m_parent;
};

using StreamingEventPtr = std::shared_ptr<StreamingEvent>;

struct StreamingLoginEvent : StreamingEvent
{
    StreamingLoginEvent() : StreamingEvent(StreamingEventLogin, StreamingLoadingNone, std::string()) {}
    std::string username, password, accessToken, refreshToken;
    // 2 is logged in.
    std::int32_t loginStatus = 0;
    // Non-zero: the user must authenticate again.
    std::int32_t reAuthenticate = 0;
};

struct StreamingLogoutEvent : StreamingEvent
{
    StreamingLogoutEvent() : StreamingEvent(StreamingEventLogout, StreamingLoadingNone, std::string()) {}
    // 1 is logged out.
    std::int32_t status = 0;
    std::string message;
};

struct StreamingGetPairingCodeEvent : StreamingEvent
{
    StreamingGetPairingCodeEvent()
        : StreamingEvent(StreamingEventGetPairingCode, StreamingLoadingNone, std::string())
    {
    }
    std::int32_t pollInterval = 0;
    // Seconds since the epoch.
    std::int64_t expiry = 0;
    std::string pairingCode;
    std::string pairingUri;
};

struct StreamingCheckPairingCodeEvent : StreamingEvent
{
    StreamingCheckPairingCodeEvent()
        : StreamingEvent(StreamingEventCheckPairingCode, StreamingLoadingNone, "checkpair")
    {
    }
    bool paired = false;
    std::string accessToken, refreshToken;
};

struct StreamingCancelPairingEvent : StreamingEvent
{
    StreamingCancelPairingEvent()
        : StreamingEvent(StreamingEventCancelPairing, StreamingLoadingNone, std::string())
    {
    }
};

struct StreamingSetConfigOptionEvent : StreamingEvent
{
    StreamingSetConfigOptionEvent(std::string optionName, std::string optionValue)
        : StreamingEvent(StreamingEventSetConfigOption, StreamingLoadingNone, std::string()),
          name(std::move(optionName)), value(std::move(optionValue))
    {
    }
    std::string name, value;
};

// The result-carrying events zero the totals of their actions when they fail.
template <typename T, std::int32_t Type> struct StreamingPageEvent : StreamingEvent
{
    StreamingPageEvent(const char* key, std::int32_t loadingKind) : StreamingEvent(Type, loadingKind, key) {}
    void setError(std::int32_t code, const std::string& message, bool retryable) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            page.action.total = 0;
        }
        StreamingEvent::setError(code, message, retryable);
    }
    std::string containerId() const override
    {
        return loadingKind() == StreamingLoadingCategory ? page.action.itemId.toStdString() : std::string();
    }
    const Streaming::APIAction* cancellableAction() const override { return &page.action; }
    Streaming::Paging<T> page;
};

struct StreamingGetTracksEvent : StreamingPageEvent<Streaming::Track, StreamingEventGetTracks>
{
    StreamingGetTracksEvent() : StreamingPageEvent("trackList", StreamingLoadingTrackList) {}
};

struct StreamingGetPlaylistsEvent : StreamingPageEvent<Streaming::Playlist, StreamingEventGetPlaylists>
{
    StreamingGetPlaylistsEvent() : StreamingPageEvent("filterList", StreamingLoadingCategory) {}
};

struct StreamingGetAlbumsEvent : StreamingPageEvent<Streaming::Album, StreamingEventGetAlbums>
{
    StreamingGetAlbumsEvent() : StreamingPageEvent("filterList", StreamingLoadingCategory) {}
    const Streaming::APIAction* cancellableAction() const override { return nullptr; }
};

struct StreamingGetArtistsEvent : StreamingPageEvent<Streaming::Artist, StreamingEventGetArtists>
{
    StreamingGetArtistsEvent() : StreamingPageEvent("filterList", StreamingLoadingCategory) {}
    const Streaming::APIAction* cancellableAction() const override { return nullptr; }
};

struct StreamingGetCategoriesEvent : StreamingEvent
{
    StreamingGetCategoriesEvent()
        : StreamingEvent(StreamingEventGetCategories, StreamingLoadingCategory, "filterList")
    {
    }
    void setError(std::int32_t code, const std::string& message, bool retryable) override;
    std::string containerId() const override { return action.itemId.toStdString(); }
    const Streaming::APIAction* cancellableAction() const override { return &action; }
    Streaming::APIAction action;
    std::vector<Streaming::Category> categories;
};

struct StreamingGetTrackEvent : StreamingEvent
{
    // A deck of 0 or more supersedes an older request for the same deck.
    explicit StreamingGetTrackEvent(std::int32_t deckNumber = NoDeck);
    static constexpr std::int32_t NoDeck = -2;
    static constexpr std::int32_t InformationOnly = -1;
    Streaming::Track track;
    std::string identifier;
    std::int32_t extra = 0;
    std::int32_t deck = NoDeck;
    bool play = false;
    std::string downloadLocation;
    std::string streamFormat;
    bool tryNext = true;
};

struct StreamingSearchEvent : StreamingEvent
{
    StreamingSearchEvent();
    void setError(std::int32_t code, const std::string& message, bool retryable) override;
    const Streaming::APIAction* cancellableAction() const override { return &action; }
    Streaming::Paging<Streaming::Track> tracks;
    Streaming::Paging<Streaming::Playlist> playlists;
    Streaming::Paging<Streaming::Artist> artists;
    Streaming::Paging<Streaming::Album> albums;
    std::int32_t searchCategory = 0;
    Streaming::APIAction action;
};

// Wrapper events: each carries the event it is about.
template <std::int32_t Type> struct StreamingWrapperEvent : StreamingEvent
{
    explicit StreamingWrapperEvent(StreamingEventPtr carried)
        : StreamingEvent(Type, StreamingLoadingNone, std::string()), event(std::move(carried))
    {
    }
    StreamingEventPtr event;
};

// The superseded event.
using StreamingEventCancelledEvent = StreamingWrapperEvent<StreamingEventEventCancelled>;
// The event that goes back to the completion handler after a time-out.
using StreamingEventRetryEvent = StreamingWrapperEvent<StreamingEventEventRetry>;
// An event the service client has just sent to the network.
using StreamingEventDispatchEvent = StreamingWrapperEvent<StreamingEventEventDispatch>;

struct StreamingDeckLoadedStatusEvent : StreamingEvent
{
    StreamingDeckLoadedStatusEvent(std::string firstText, std::string trackIdText, std::int32_t deckNumber,
                                   bool isLoaded)
        : StreamingEvent(StreamingEventDeckLoadedStatus, StreamingLoadingNone, std::string()),
          first(std::move(firstText)), trackId(std::move(trackIdText)), deck(deckNumber), loaded(isLoaded)
    {
    }
    std::string first;
    // The service's track identifier in decimal.
    std::string trackId;
    std::int32_t deck;
    bool loaded;
};

struct StreamingTrackPositionEvent : StreamingEvent
{
    StreamingTrackPositionEvent(std::int32_t deckNumber, float carried, std::int32_t positionMs)
        : StreamingEvent(StreamingEventTrackPosition, StreamingLoadingNone, std::string()), deck(deckNumber),
          value(carried), position(positionMs)
    {
    }
    std::int32_t deck;
    float value;
    std::int32_t position;
};
