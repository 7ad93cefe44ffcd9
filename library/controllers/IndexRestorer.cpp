/*
 * Maps each selected list path to the row that was current when the list was left, and sets that
 * row again when the list reports an invalid current index. Rows are stored on two occasions: when
 * a watched list controller is about to select, and when the current collection controller is
 * about to change. Both must come before the selected list path changes, because the path read at
 * that moment becomes the key. m_lastRestoredKey keeps repeated signals for one path from moving
 * the cursor again.
 */
#include "library/controllers/IndexRestorer.h"

#include "library/controllers/AbstractListsController.h"
#include "library/controllers/FileBrowserController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ListsController.h"
#include "library/models/LibrarianCollectionModel.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcIndexRestorer, "vey.tessel.controller.indexrestorer")

} // namespace

// The library controller is held as a plain pointer and used without a null test, so it must
// outlive the calls made here. The list controllers are not connected yet; that waits for
// watchListControllers.
IndexRestorer::IndexRestorer(LibrarianController* libraryController) : m_libraryController(libraryController)
{
    connect(libraryController, &LibrarianController::currentCollectionControllerAboutToChange, this,
            &IndexRestorer::onCurrentCollectionControllerAboutToChange);
    connect(libraryController, &LibrarianController::selectedListPathChanged, this,
            &IndexRestorer::onSelectedListPathChanged);
    connect(libraryController, &LibrarianController::selectedListPathChanged, this,
            &IndexRestorer::forgetKeyWhenEmpty);
    connect(libraryController, &LibrarianController::streamingProvidersControllerChanged, this,
            &IndexRestorer::onStreamingProvidersChanged);
}

namespace {

// The test is on the start of the path and is case-sensitive, so "StreamingSearch/abc" matches
// while "Playlists/Hotlist" and an empty path do not.
bool isOwnRowsView(const QString& path)
{
    for (const char* prefix : {"Hotlist", "StreamingPlaylists", "StreamingSearch"})
        if (path.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// The controller is looked up by property name at run time. A missing property, a null value or an
// object of another class all give null.
AbstractListsController* streamingLists(QObject* streaming, const char* name)
{
    return streaming ? qobject_cast<AbstractListsController*>(streaming->property(name).value<QObject*>())
                     : nullptr;
}

} // namespace

// Entries can be null, so callers test each one. The streaming lists are read anew on each call,
// which is how a replaced streaming controller gets picked up.
std::vector<AbstractListsController*> IndexRestorer::listControllers() const
{
    QObject* streaming = m_libraryController->streamingProvidersController();
    return {m_libraryController->historylistsController(), m_libraryController->playlistsController(),
            m_libraryController->cratesController(),       m_libraryController->fileBrowserController(),
            streamingLists(streaming, "filterController"), streamingLists(streaming, "playlistsController")};
}

void IndexRestorer::watch(AbstractListsController* lists)
{
    if (!lists)
        return;
    // Once per list controller, however often the watch is renewed.
    disconnect(lists, &AbstractListsController::aboutToSelect, this, &IndexRestorer::storeCurrentIndex);
    connect(lists, &AbstractListsController::aboutToSelect, this, &IndexRestorer::storeCurrentIndex);
}

void IndexRestorer::watchListControllers()
{
    // Set even if some controllers are still null, so that a streaming controller arriving later
    // is watched too.
    m_watching = true;
    for (AbstractListsController* lists : listControllers())
        watch(lists);
}

void IndexRestorer::onStreamingProvidersChanged()
{
    // While watching is off, new streaming lists are left alone; leaving the hot list or streaming
    // view connects them.
    if (m_watching)
        watchListControllers();
}

void IndexRestorer::onSelectedListPathChanged(const QString& from, const QString& to)
{
    // The target is tested first, so going from "Hotlist" to "StreamingSearch" keeps watching off.
    // A move between two ordinary lists takes neither branch and changes nothing.
    if (isOwnRowsView(to)) {
        m_watching = false;
        for (AbstractListsController* lists : listControllers())
            if (lists)
                disconnect(lists, &AbstractListsController::aboutToSelect, this,
                           &IndexRestorer::storeCurrentIndex);
    } else if (isOwnRowsView(from)) {
        watchListControllers();
    }
}

void IndexRestorer::storeCurrentIndex()
{
    storeIndex(m_libraryController->selectedListPath(), m_libraryController->currentCollectionController());
}

void IndexRestorer::storeIndex(const QString& key, QObject* controller)
{
    // Null and controllers of other classes fail the cast and store nothing.
    auto* list = qobject_cast<LibrarianCollectionController*>(controller);
    if (!list || key.isEmpty())
        return;
    // A filtered list starts at its top when it is shown again.
    const int row = list->isCurrentCollectionFiltered() ? 0 : list->selectionModel()->currentIndex().row();
    qCInfo(lcIndexRestorer) << "Storing index:" << row << "with key:" << key << "of:" << controller;
    // The row is -1 when the list has no current index; restoreIndex raises that to 0.
    m_rows.insert(key, row);
}

void IndexRestorer::onCurrentCollectionControllerAboutToChange(QObject* from, QObject* to)
{
    // Must run before the switch, while the path still belongs to the outgoing controller.
    storeIndex(m_libraryController->selectedListPath(), from);
    // Drops the outgoing list's currentIndexInvalid, which would otherwise restore a row on
    // whichever list is current by then.
    if (from)
        disconnect(from, nullptr, this, nullptr);
    if (auto* list = qobject_cast<LibrarianCollectionController*>(to))
        connect(list, &LibrarianCollectionController::currentIndexInvalid, this,
                &IndexRestorer::restoreIndex);
}

void IndexRestorer::forgetKeyWhenEmpty()
{
    auto* list =
        qobject_cast<LibrarianCollectionController*>(m_libraryController->currentCollectionController());
    // Without this, restoreIndex would refuse the refilled list because its path was the last one
    // handled.
    if (list && list->model()->rowCount() == 0)
        m_lastRestoredKey.clear();
}

void IndexRestorer::restoreIndex()
{
    const QString key = m_libraryController->selectedListPath();
    auto* list =
        qobject_cast<LibrarianCollectionController*>(m_libraryController->currentCollectionController());
    // With row 12 stored for list A, the first signal sets row 12 and further ones for A do
    // nothing. After a restore for list B, A gets its row again. A path never stored gives row 0.
    if (list && !key.isEmpty() && key != m_lastRestoredKey) {
        const int row = std::max(0, m_rows.value(key, 0));
        qCInfo(lcIndexRestorer) << "Restoring index:" << row << "with key:" << key << "of:" << list;
        // Noted before the index is set, so that a currentIndexInvalid raised by setCurrentIndex
        // finds the key handled and does not restore again.
        m_lastRestoredKey = key;
        list->setCurrentIndex(row);
    }
    // Also reached when nothing was restored: an empty path clears the key, so the list shown
    // before can be restored on return.
    m_lastRestoredKey = key;
}

void IndexRestorer::clear()
{
    m_rows.clear();
    // The list on show may have been handled already; forgetting its key lets it start at row 0 as
    // well.
    m_lastRestoredKey.clear();
}
