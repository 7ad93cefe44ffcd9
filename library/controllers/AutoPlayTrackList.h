#pragma once

#include "engine/root/AutoPlayControl.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class LibrarianCollectionController;
class LibrarianController;
class StateMap;

namespace librarian {
class Librarian;
class TrackCollection;
} // namespace librarian

// The list auto play walks through: the collection the browser shows (the library's main one,
// or the prepare list where the player shows it), read from the runner's worker thread through
// the collection taken on the main thread at each refresh.
class AutoPlayTrackList : public AutoPlayControl::TrackList
{
public:
    AutoPlayTrackList(LibrarianController* library, const vey::refptr<StateMap>& stateMap);
    ~AutoPlayTrackList() override;

    bool refresh() override;
    bool isStreaming() const override { return m_streaming.load(); }
    void advanceStreaming(int deck, bool forward, bool play) override;
    int count() const override;
    bool isComplete() const override;
    int currentIndex() const override { return m_current.load(); }
    bool trackAt(int row, Track& track) const override;
    void select(int row) override;
    void markLoading(int row, int deck) override;

private:
    std::shared_ptr<librarian::TrackCollection> collection() const;

    QPointer<LibrarianController> m_library;
    vey::refptr<StateMap> m_stateMap;
    mutable std::mutex m_mutex;
    QPointer<LibrarianCollectionController> m_controller;
    std::shared_ptr<librarian::TrackCollection> m_collection;
    std::shared_ptr<librarian::Librarian> m_librarian;
    QString m_collectionName;
    bool m_prepareList = false;
    std::atomic<bool> m_streaming{false};
    std::atomic<int> m_current{-1};
};
