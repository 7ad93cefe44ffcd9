// The current row and the selection: carried over to a new result, the selected tracks'
// ids, URIs, sums and analysis, and edits of several selected tracks at once.

#include "library/controllers/LibrarianCollectionController.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/PreviewController.h"
#include "library/jobs/MetaDataUpdateJob.h"
#include "Librarian/library/Librarian.h"
#include "library/models/LibrarianCollectionModel.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "translators/IntegerTranslator.h"
#include "core/util/KeyIndex.h"
#include "core/util/LoggingCategories.h"
#include "core/util/Utils.h"

#include <climits>

#include <set>
#include <unordered_map>

// Manages the current row and the selection, and turns selected rows into ids, sums, URIs and
// edits. selectedTrackIds is the common step, on which the sums, the texts and the deck and
// analysis checks build. After a new result, carryOverSelection finds the saved rows again by
// track id and sets them through setCurrentIndex. Editing several tracks takes three calls in
// order: saveCurrentCollectionSelection stores the rows, multiSelectionMetadataChange stores the
// value and asks for confirmation, and setDataForSelected applies it.
void LibrarianCollectionController::setCurrentIndex(int index)
{
    const int rows = m_model->rowCount();
    // The lower bound is applied last, so an empty model gives 0 and not -1. With 10 rows, 15
    // becomes 9 and -3 becomes 0.
    index = std::max(0, std::min(index, rows - 1));
    m_currentItemIndex = index;
    // The range must match the present row count before the new value is written into the property
    // below.
    updateMaximumSelectionIndex();
    if (const vey::refptr<IntegerTranslator> current =
            translatorCast<IntegerTranslator>(m_currentItemIndexProperty)) {
        // Marks the write as the controller's own, so that it can be told from a change made from
        // outside.
        m_updatingCurrentIndex = true;
        current->setUnnormalized(index);
        m_updatingCurrentIndex = false;
    }
    const QModelIndex row = m_model->index(index, 0);
    m_selectionModel.setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current);
}

QVector<qint64> LibrarianCollectionController::selectedTrackIds() const
{
    QVector<qint64> ids;
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (!collection)
        return ids;
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : m_selectionModel.selection())
        ranges.emplace_back(range.top(), range.bottom());
    // Puts the ids in row order, whatever order the ranges were selected in.
    std::sort(ranges.begin(), ranges.end());
    const std::vector<long long> held = collection->ids();
    for (const auto& range : ranges) {
        // Counted per range, so a selection of several ranges can log several warnings.
        int invalid = 0;
        for (int row = std::min(range.first, range.second); row <= std::max(range.first, range.second);
             ++row) {
            if (row < 0 || std::size_t(row) >= held.size())
                continue;
            if (held[std::size_t(row)] == -1) {
                ++invalid;
                continue;
            }
            ids.append(held[std::size_t(row)]);
        }
        if (invalid > 0)
            qCWarning(lcDatabase).noquote() << "Found" << invalid << "invalid track"
                                            << (invalid > 1 ? "ids" : "id") << "in this selection.";
    }
    return ids;
}

bool LibrarianCollectionController::carryOverSelection(
    const std::shared_ptr<librarian::TrackCollection>& from,
    const std::shared_ptr<librarian::TrackCollection>& to)
{
    // Equal collections need no carrying over: their rows still mean the same tracks.
    if (!from || !to || from == to || to->compareWith(*from) == 0)
        return false;
    const std::vector<long long> oldIds = from->ids();
    // One index of the new rows: looking each id up by scanning would be quadratic.
    std::unordered_map<long long, int> newRows;
    {
        const std::vector<long long> newIds = to->ids();
        newRows.reserve(newIds.size());
        // emplace keeps the first entry, so a track listed more than once maps to its topmost new
        // row.
        for (std::size_t row = 0; row < newIds.size(); ++row)
            newRows.emplace(newIds[row], int(row));
    }
    const auto rowOf = [&](int oldRow) {
        if (oldRow < 0 || std::size_t(oldRow) >= oldIds.size() || oldIds[std::size_t(oldRow)] == -1)
            return -1;
        const auto found = newRows.find(oldIds[std::size_t(oldRow)]);
        return found == newRows.end() ? -1 : found->second;
    };
    int current = m_savedCurrentRow;
    bool found = false;
    // Looks from the saved current row downwards for the first track that still exists. If row 4
    // is gone and the track of row 5 is now in row 2, row 2 becomes current. If none is found, the
    // old row number is kept and setCurrentIndex limits it to the new size.
    for (int k = std::max(0, m_savedCurrentRow); k < m_savedRowCount && m_savedCurrentRow >= 0; ++k) {
        const int row = rowOf(k);
        if (row >= 0) {
            current = row;
            found = true;
            break;
        }
    }
    // The set sorts the new rows and removes duplicates, which the grouping into ranges below
    // relies on.
    std::set<int> selected;
    for (const QItemSelectionRange& range : m_savedSelection)
        for (int k = range.top(); k <= range.bottom(); ++k)
            if (const int row = rowOf(k); row >= 0)
                selected.insert(row);
    // Must come before the carried selection is added, because setCurrentIndex clears whatever was
    // selected.
    setCurrentIndex(current);
    QItemSelection ranges;
    for (auto it = selected.begin(); it != selected.end();) {
        const int first = *it;
        int last = first;
        // Joins neighbouring rows into one range: 2, 3, 4 and 7 become 2 to 4 and 7 to 7.
        while (++it != selected.end() && *it == last + 1)
            last = *it;
        ranges.select(m_model->index(first, 0), m_model->index(last, 0));
    }
    if (!ranges.isEmpty())
        m_selectionModel.select(ranges, QItemSelectionModel::Select);
    // Tells only whether a current track was found again, not whether any selected row was.
    return found;
}

void LibrarianCollectionController::checkCurrentIndex()
{
    const QModelIndex current = m_selectionModel.currentIndex();
    // Row 0 is treated like no current row, so the signal is sent for both as long as the model
    // has rows.
    if (current.isValid() && current.row() != 0)
        return;
    if (m_model->rowCount() > 0)
        emit currentIndexInvalid(this);
}

void LibrarianCollectionController::updateMaximumSelectionIndex()
{
    const vey::refptr<IntegerTranslator> current =
        translatorCast<IntegerTranslator>(m_currentItemIndexProperty);
    if (!current)
        return;
    // An empty model gives a maximum of 0 rather than -1.
    const int maximum = std::max(0, m_model->rowCount() - 1);
    if (current->maximum() == maximum)
        return;
    m_updatingCurrentIndex = true;
    current->setMaximum(maximum);
    m_updatingCurrentIndex = false;
}

bool LibrarianCollectionController::allSelectedTracksAreOnDecks() const
{
    return tracksNotLoaded(selectedTrackIds()).isEmpty();
}

bool LibrarianCollectionController::anySelectedTrackIsAnalyzed(bool analyzed) const
{
    // Tracks on decks are left out, and the first track in the wanted state settles the answer.
    for (const qint64 id : tracksNotLoaded(selectedTrackIds())) {
        const std::shared_ptr<librarian::Track> track = m_librarian ? m_librarian->track(id) : nullptr;
        // A track the library does not know counts as not analysed.
        const bool isAnalyzed = track && !track->m_metaDataFlag15.isNull() && track->m_metaDataFlag15.value();
        if (isAnalyzed == analyzed)
            return true;
    }
    return false;
}

bool LibrarianCollectionController::isOneOfSelectedTracksAnalyzed() const
{
    return anySelectedTrackIsAnalyzed(true);
}

bool LibrarianCollectionController::isOneOfSelectedTracksNotAnalyzed() const
{
    return anySelectedTrackIsAnalyzed(false);
}

void LibrarianCollectionController::stopPreviewOfSelectedTrack()
{
    PreviewController* preview = m_libraryController ? m_libraryController->previewController() : nullptr;
    // With no preview running, the paths of the selection need not be collected.
    if (!preview || preview->previewTrackPath().isEmpty())
        return;
    QStringList paths;
    for (const QModelIndex& row : m_selectionModel.selectedIndexes())
        paths << trackPathAt(row.row());
    preview->stopPreviewOfTracks(paths);
}

void LibrarianCollectionController::onSelectionChanged()
{
    const int count = m_selectionModel.selectedRows(0).size();
    if (count != m_selectedTrackCount) {
        m_selectedTrackCount = count;
        sumOverSelectedTracks("length", m_durationOfSelectedTracks);
        sumOverSelectedTracks("fileBytes", m_fileBytesOfSelectedTracks);
        emit selectedTrackCountChanged(count);
    }
    // Summed even when the count is unchanged, since the same number of rows can be different
    // tracks.
    sumOverSelectedTracks("length", m_durationOfSelectedTracks);
    emit durationOfSelectedTracksChanged(durationOfSelectedTracks());
}

bool LibrarianCollectionController::sumOverSelectedTracks(const char* column, long long& sum) const
{
    const QVector<qint64> ids = selectedTrackIds();
    // With fewer than two ids, or without a library, the sum passed in keeps its value.
    if (ids.size() < 2 || !m_librarian)
        return false;
    // One summing query over the selected ids. Appended, not set: setting them would also
    // compute the filter values of the selection, here on the GUI thread.
    const auto selected = librarian::TrackCollection::create(m_librarian, 1, false);
    selected->insertTrackIds(std::vector<long long>(ids.begin(), ids.end()), true);
    const auto connection = m_librarian->multipleDatabaseConnection();
    // Collected in a local variable, so a failed query does not disturb the caller's sum.
    long long total = 0;
    if (!connection || selected->sumOverTracks(*connection, column, total) != 0)
        return false;
    sum = total;
    return true;
}

QString LibrarianCollectionController::durationOfSelectedTracks() const
{
    // The formatter is given an int, so longer durations are capped at INT_MAX instead of wrapping
    // around.
    return veyUtils::formatDurationHms(int(std::min<long long>(m_durationOfSelectedTracks, INT_MAX)));
}

QString LibrarianCollectionController::fileBytesOfSelectedTracks() const
{
    return veyUtils::formatByteSize(m_fileBytesOfSelectedTracks, true);
}

QString LibrarianCollectionController::getSelectedTrackIds() const
{
    QStringList texts;
    for (const qint64 id : selectedTrackIds())
        texts << QString::number(id);
    return texts.join(QLatin1Char(';'));
}

QString LibrarianCollectionController::getSelectedTrackUris() const
{
    QStringList uris;
    if (!m_librarian)
        return QString();
    for (const qint64 id : selectedTrackIds()) {
        const std::shared_ptr<librarian::Track> track = m_librarian->track(id);
        // Tracks the library does not know, or that have no database, are left out and produce no
        // empty line.
        if (!track || !track->database())
            continue;
        // Fully encoded, so a space in a path becomes %20 and a line break cannot be mistaken for
        // the separator.
        uris << QString::fromUtf8(
            QUrl::fromLocalFile(QString::fromStdString(track->absolutePath())).toEncoded(QUrl::FullyEncoded));
    }
    return uris.join(QLatin1Char('\n'));
}

void LibrarianCollectionController::saveCurrentCollectionSelection()
{
    // Taken before the confirmation, so the later edit applies to these rows even if the selection
    // changes meanwhile.
    m_multiSelectionRows = m_selectionModel.selectedRows(0);
}

void LibrarianCollectionController::multiSelectionMetadataChange(const QVariant& value, const QString& role)
{
    m_multiSelectionValue = value;
    m_multiSelectionRole = role;
    emit confirmMultiSelectionMetadataChange(m_multiSelectionRows.size(), role);
}

void LibrarianCollectionController::setDataForSelected()
{
    const int role = LibrarianCollectionModel::roleOfName(m_multiSelectionRole.toUtf8());
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (!collection || !m_multiSelectionValue.isValid())
        return;
    // Two lists in step: ids for the database and paths for the file tags. A row without a track
    // adds -1 to one and an empty path to the other, so both keep the same length.
    QList<MetaDataUpdateJob::Track> byId;
    QList<MetaDataUpdateJob::Track> byPath;
    for (const QModelIndex& index : m_multiSelectionRows) {
        const int row = index.row();
        if (row < 0)
            continue;
        // Rows are read again from what is shown now; one past the end names no track.
        const long long id = std::size_t(row) < collection->count() ? collection->idAt(std::size_t(row)) : -1;
        byId.append(MetaDataUpdateJob::Track(qint64(id)));
        const std::shared_ptr<librarian::Track> track =
            (id != -1 && m_librarian) ? m_librarian->track(id) : nullptr;
        byPath.append(
            MetaDataUpdateJob::Track(track ? QString::fromStdString(track->absolutePath()) : QString()));
    }
    // Database and file get the same value except for keys. The file update is sent only if the
    // database update was accepted.
    QVariant databaseValue = m_multiSelectionValue;
    QVariant fileValue = m_multiSelectionValue;
    if (role == AbstractCollectionModel::Key && m_multiSelectionValue.canConvert<QString>()) {
        const QString name = m_multiSelectionValue.toString();
        // An empty name is valid and gives -1, which stands for no key. A negative result for any
        // other text means the name was not recognised.
        const int key = name.isEmpty() ? -1 : veyKeys::keyIndexFromName(name);
        if (key < 0 && !name.isEmpty()) {
            // The text names no key: every saved row shows its stored key again.
            for (const QModelIndex& index : m_multiSelectionRows)
                if (index.row() >= 0)
                    emit m_model->dataChanged(m_model->index(index.row(), 0), m_model->index(index.row(), 0),
                                              {AbstractCollectionModel::Key});
            return;
        }
        // The database stores the key as an index, while the file tag gets the text the model uses
        // for that key.
        databaseValue = key;
        fileValue = m_model->keyText(key);
    }
    // Through the model's reference to the library controller, as its single-row edits.
    if (m_model->sendMetaDataUpdates(byId, role, databaseValue, Qt::AutoConnection))
        m_model->sendMetaDataUpdates(byPath, LibrarianCollectionModel::fileTagFieldOf(role), fileValue,
                                     Qt::AutoConnection);
}
