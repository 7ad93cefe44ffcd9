/*
 * Gives auto play its rows from the track list shown in the browser. refresh() picks the
 * controller and stores it with its collection and librarian; the row look-ups then work from that
 * stored set, so another thread can use them without going through the controller. A mutex guards
 * the stored set, while the current row and the streaming flag are atomics. Calls that change a
 * controller run directly on its own thread or are queued to it. Before the first successful
 * refresh there is no collection, so count() gives -1 and trackAt() fails.
 */
#include "library/controllers/AutoPlayTrackList.h"

#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/PreparelistController.h"
#include "library/controllers/StreamingCollectionController.h"
#include "library/models/LibrarianCollectionModel.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"

#include <QFileInfo>
#include <QThread>

using namespace deckprops;

AutoPlayTrackList::AutoPlayTrackList(LibrarianController* library, const vey::refptr<StateMap>& stateMap)
    : m_library(library), m_stateMap(stateMap)
{
}

AutoPlayTrackList::~AutoPlayTrackList() = default;

bool AutoPlayTrackList::refresh()
{
    LibrarianController* library = m_library.data();
    if (!library)
        return m_controller;
    StateMap* map = m_stateMap.get();
    LibrarianCollectionController* controller = library->collectionController();
    const QString collectionName =
        map ? displayText(map->findProperty("/Client/Librarian/Collections").get()) : QString();
    bool prepare = false;
    // With either flag set, the name of the shown collection decides. Otherwise, under the
    // configuration named here, the focus area decides, provided that property exists.
    if (map && (configFlag(map, "/Configuration/Player") || configFlag(map, "/Configuration/Console"))) {
        prepare = collectionName == QLatin1String("Hotlist");
    } else if (map && text(map->findProperty("/Configuration/Name").get()) == QLatin1String("VEYDJ") &&
               map->hasProperty(QByteArray("/Qml/ControlFocus/FocusArea"))) {
        prepare =
            displayText(map->findProperty("/Qml/ControlFocus/FocusArea").get()) == QLatin1String("Prepare");
    }
    // Without a prepare list controller the library's main one stays chosen.
    if (prepare && library->preparelistController())
        controller = library->preparelistController();
    // Stored before the controller test, so the flag is updated even when this refresh returns
    // false. It looks at the library's current controller, which need not be the one chosen above.
    m_streaming.store(qobject_cast<StreamingCollectionController*>(library->currentCollectionController()) !=
                      nullptr);
    if (!controller)
        return false;
    // Held over all the assignments, so readers get a controller, collection and librarian from
    // the same refresh.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controller = controller;
    // The shared pointer keeps the collection alive for a reader after the model has moved on to
    // another one.
    m_collection = controller->model() ? controller->model()->trackCollection() : nullptr;
    m_librarian = library->librarian();
    m_collectionName = collectionName;
    // The controller is not null here, so a missing prepare list cannot match.
    m_prepareList = controller == library->preparelistController();
    // Any negative index is stored as -1, for example -5.
    m_current.store(std::max(-1, controller->currentItemIndex()));
    return true;
}

std::shared_ptr<librarian::TrackCollection> AutoPlayTrackList::collection() const
{
    // Only the pointer is copied under the lock; callers use the collection after it is released.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_collection;
}

int AutoPlayTrackList::count() const
{
    const std::shared_ptr<librarian::TrackCollection> tracks = collection();
    // -1 means there is no collection, 0 that it is empty.
    return tracks ? int(tracks->count()) : -1;
}

bool AutoPlayTrackList::isComplete() const
{
    const std::shared_ptr<librarian::TrackCollection> tracks = collection();
    return tracks && tracks->isComplete();
}

bool AutoPlayTrackList::trackAt(int row, Track& track) const
{
    std::shared_ptr<librarian::TrackCollection> tracks;
    std::shared_ptr<librarian::Librarian> library;
    {
        // Takes both pointers from one refresh and frees the lock before the track look-up and the
        // file check, which may touch the disk.
        std::lock_guard<std::mutex> lock(m_mutex);
        tracks = m_collection;
        library = m_librarian;
    }
    if (!tracks || !library || row < 0 || std::size_t(row) >= tracks->count())
        return false;
    std::shared_ptr<librarian::Track> found = tracks->trackAt(std::size_t(row));
    // An external row is replaced by what the library resolves it to. That may be nothing, so the
    // null test comes after this step.
    if (found && found->m_isExternalTrack.value())
        found = librarian::Track::resolveExternalTrack(*found, *library);
    if (!found)
        return false;
    const QString stored = QString::fromStdString(found->m_path.valueRef());
    // Paths beginning with "/net:/" stay as stored; the others are made absolute.
    track.path =
        stored.startsWith(QLatin1String("/net:/")) ? stored : QString::fromStdString(found->absolutePath());
    // A row the library still knows, with its file on the drive.
    track.playable = found->isBound() && !track.path.isEmpty() && QFileInfo::exists(track.path);
    return true;
}

void AutoPlayTrackList::select(int row)
{
    // Stored first, so currentIndex() gives the new row even while the controller's update is
    // still queued.
    m_current.store(row);
    QPointer<LibrarianCollectionController> controller;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        controller = m_controller;
    }
    if (!controller)
        return;
    if (controller->thread() == QThread::currentThread())
        controller->setCurrentIndex(row);
    else
        // Queued, not waited for: the engine's destructor waits for this step on the thread
        // the controller lives on.
        QMetaObject::invokeMethod(controller.data(), "setCurrentIndex", Qt::QueuedConnection,
                                  Q_ARG(int, row));
}

void AutoPlayTrackList::markLoading(int row, int deck)
{
    QPointer<LibrarianCollectionController> controller;
    bool hotlist = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        controller = m_controller;
        // Both must hold: a prepare list chosen through the focus area while the collection has
        // another name gets no mark.
        hotlist = m_prepareList && m_collectionName == QLatin1String("Hotlist");
    }
    auto* prepare = qobject_cast<PreparelistController*>(controller.data());
    if (!hotlist || !prepare)
        return;
    // Auto play counts its decks from 0, the prepare list from 1.
    const int deckNumber = deck + 1;
    // When queued, the controller is the call's context object, so Qt drops the call if the
    // controller is destroyed first.
    if (prepare->thread() == QThread::currentThread())
        prepare->setIndexForLoadingDeck(row, deckNumber);
    else
        QMetaObject::invokeMethod(
            prepare, [prepare, row, deckNumber] { prepare->setIndexForLoadingDeck(row, deckNumber); },
            Qt::QueuedConnection);
}

void AutoPlayTrackList::advanceStreaming(int deck, bool forward, bool play)
{
    LibrarianController* library = m_library.data();
    QObject* streaming = library ? library->streamingProvidersController() : nullptr;
    // Called by name, so the receiver needs an invokable advance(int, bool, bool); a mismatch
    // shows only at run time.
    if (streaming)
        QMetaObject::invokeMethod(streaming, "advance", Qt::QueuedConnection, Q_ARG(int, deck),
                                  Q_ARG(bool, forward), Q_ARG(bool, play));
}
