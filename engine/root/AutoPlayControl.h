#pragma once

#include "core/statetree/StateNode.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <map>
#include <vector>

// Auto play: plays the track list the browser shows one track after the other on the decks. A
// deck that reaches the end of its track, or whose NEXT or PREVIOUS is pressed, gets the
// neighbouring playable track of the list loaded and, where wanted, started. The deck controls
// read and clear its per-deck entries and ask it to move on; it never calls them.
class AutoPlayControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    // The list auto play walks through, as the library shows it: made by the library and handed
    // in by the client, so the engine needs nothing of the library. Reads come from the
    // runner's worker thread too.
    class TrackList : public vey::refcounted
    {
    public:
        struct Track
        {
            QString path;
            // Its file is there and the library may play it.
            bool playable = false;
        };
        // Main thread: follows the list the browser shows now; false when there is none.
        virtual bool refresh() = 0;
        // The browser shows a streaming service's list: the service steps through it itself.
        virtual bool isStreaming() const = 0;
        virtual void advanceStreaming(int deck, bool forward, bool play) = 0;
        virtual int count() const = 0;
        virtual bool isComplete() const = 0;
        // The row the DJ stands on; -1 for none.
        virtual int currentIndex() const = 0;
        // False when the list has no track at the row.
        virtual bool trackAt(int row, Track& track) const = 0;
        // Moves the list's selection to the row; from another thread it returns once moved.
        virtual void select(int row) = 0;
        // The prepare list marks the row it hands to the deck (nothing for other lists).
        virtual void markLoading(int row, int deck) = 0;
    };

    // Under `parent` as "AutoPlayControl" with one "AdvanceProgress<n>" per deck; without a
    // map it has no properties (the deck controls' own tests).
    explicit AutoPlayControl(vey::INode* parent = nullptr, const vey::refptr<StateMap>& stateMap = {});
    ~AutoPlayControl() override;

    void setTrackList(const vey::refptr<TrackList>& list);

    // The "AutoPlay" preference: the decks go on with the next track at a track's end.
    bool isRunning() const { return m_autoPlayEnabled.load(); }
    void setRunning(bool running) { m_autoPlayEnabled.store(running); }
    // A load chosen by auto play is outstanding for the deck (0-based).
    bool isDeckActive(int deck) const;
    // The path auto play asked the deck to load; empty when none is outstanding.
    QString currentEntry(int deck) const;
    void setEntry(int deck, const QString& path);
    // Forgets the deck's outstanding and refused loads.
    void clearDeckEntry(int deck);
    // Moves the deck on to the next (or previous) track of the list, started when forcePlay is
    // set or the deck plays; false when nothing was set going. Any thread.
    Q_INVOKABLE bool advance(int deck, bool forward, bool forcePlay);
    int advances(int deck) const;
    // Follows the list the browser shows now.
    virtual void refreshCurrentIndex();
    // Tracks in the list followed; -1 without one.
    int trackCount() const;
    void setTrackCount(int count) { m_trackCount = count; }
    // The path a deck last finished loading.
    QString lastLoaded(int deck) const;

    void stateChanged(Property* property) override;

public slots:
    // A deck has finished loading a track.
    void fileLoaded(const QString& path, int deck);
    void advanceAndPlayNextTrack(int deck);
    void playDeck(int deck);

private:
    struct Entry
    {
        bool forward = false;
        bool play = false;
        int index = 0;
        QString trackPath;
    };
    bool internalAdvance(int deck, bool forward, bool forcePlay);
    Entry& pending(int deck) { return m_pending[deck]; }
    void setProgress(int deck, float value);
    Property* deckProperty(int deck, const char* relative) const;

    mutable QMutex m_entryMutex;
    std::map<int, Entry> m_pending;
    std::map<int, Entry> m_rejected;
    std::map<int, int> m_advances;
    std::map<int, QString> m_loaded;
    std::vector<vey::refptr<Property>> m_progress;
    std::vector<vey::refptr<Property>> m_rejectedFlash;
    vey::refptr<Property> m_autoPlayPreference;
    vey::refptr<TrackList> m_list;
    std::atomic<bool> m_autoPlayEnabled{false};
    int m_trackCount = -1;
    QThreadPool m_workers;
};
