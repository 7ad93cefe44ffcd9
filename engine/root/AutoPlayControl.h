#pragma once

#include "core/refcount/Refcounted.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <map>

// Auto play: the engine's playlist runner that loads and starts the next track on a deck. The
// deck controls only read and clear its per-deck entries and ask it to move on.
class AutoPlayControl : public QObject, public vey::refcounted
{
    Q_OBJECT

public:
    bool isRunning() const { return m_running; }
    void setRunning(bool running) { m_running = running; }
    // The deck takes part in the running auto play.
    bool isDeckActive(int deck) const { return m_running && m_activeDecks.count(deck) != 0; }
    void setDeckActive(int deck, bool active)
    {
        if (active)
            m_activeDecks[deck] = true;
        else
            m_activeDecks.erase(deck);
    }
    // The path auto play last loaded onto the deck; guarded by mutex().
    QString currentEntry(int deck) const
    {
        auto found = m_entries.find(deck);
        return found == m_entries.end() ? QString() : found->second;
    }
    void setEntry(int deck, const QString& path) { m_entries[deck] = path; }
    void clearDeckEntry(int deck) { m_entries.erase(deck); }
    virtual void advance(int deck, bool forward, bool play)
    {
        Q_UNUSED(forward);
        Q_UNUSED(play);
        ++m_advances[deck];
    }
    int advances(int deck) const
    {
        auto found = m_advances.find(deck);
        return found == m_advances.end() ? 0 : found->second;
    }
    // Re-reads the auto-play list and its current index.
    virtual void refreshCurrentIndex() {}
    // Tracks in the auto-play list; -1 without a valid list.
    int trackCount() const { return m_trackCount; }
    void setTrackCount(int count) { m_trackCount = count; }
    QMutex& mutex() { return m_mutex; }
    // The path a deck last finished loading.
    QString lastLoaded(int deck) const
    {
        auto found = m_loaded.find(deck);
        return found == m_loaded.end() ? QString() : found->second;
    }

public slots:
    // A deck has finished loading a track.
    void fileLoaded(const QString& path, int deck) { m_loaded[deck] = path; }

private:
    QMutex m_mutex;
    bool m_running = false;
    int m_trackCount = -1;
    std::map<int, bool> m_activeDecks;
    std::map<int, QString> m_entries;
    std::map<int, int> m_advances;
    std::map<int, QString> m_loaded;
};
