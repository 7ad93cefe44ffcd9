#pragma once

#include "refcount/Refcounted.h"

#include <QMutex>
#include <QString>

#include <map>

// Auto play: the engine's playlist runner that loads and starts the next track on a deck. The
// deck controls only read and clear its per-deck entries and ask it to move on.
class AutoPlayControl : public vey::refcounted
{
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
    QMutex& mutex() { return m_mutex; }

private:
    QMutex m_mutex;
    bool m_running = false;
    std::map<int, bool> m_activeDecks;
    std::map<int, QString> m_entries;
    std::map<int, int> m_advances;
};
