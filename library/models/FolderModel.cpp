/*
 * Lists the sub-folders of a root folder by running gather on a pool thread slice after slice,
 * each returning its finds and the iterator to go on from. When a slice ends, the watcher calls
 * onGatherFinished, which adds the rows and starts the next slice until no iterator comes back. A
 * refresh uses the same loop but collects into a separate list, compared with the shown rows at
 * the end. One slice runs at a time, and it works on copies of the row lists.
 */
#include "library/models/FolderModel.h"
#include "library/models/BrowserConstants.h"

#include "Librarian/library/Librarian.h"
#include "core/util/FileNameCharacters.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

constexpr qint64 kSliceMilliseconds = 100;

// The folder in which the player keeps a drive's library: its databases, not the DJ's music.
const QString& libraryFolderName()
{
    // Takes the part after the last slash: "a/b" gives "b".
    static const QString name =
        QString::fromStdString(librarian::Librarian::libraryFolder()).section(QLatin1Char('/'), -1);
    return name;
}

} // namespace

FolderModel::FolderModel(QObject* parent) : QAbstractItemModel(parent)
{
    connect(&m_watcher, &QFutureWatcher<GatherResult>::finished, this, &FolderModel::onGatherFinished);
}

FolderModel::~FolderModel()
{
    // Cancelling does not stop a slice that already runs. It may outlast the model, which works
    // because gather is static and holds its own copies and a share of the iterator.
    m_gather.cancel();
}

FolderModel::GatherResult FolderModel::gather(std::shared_ptr<QDirIterator> iterator, const QString& rootPath,
                                              const QList<QFileInfo>& known)
{
    if (!iterator)
        iterator = std::make_shared<QDirIterator>(rootPath, QStringList(), QDir::Dirs | QDir::NoDotAndDotDot);
    GatherResult result;
    QElapsedTimer timer;
    timer.start();
    // The clock is read between entries, so one slow entry can take a slice past the limit.
    while (iterator->hasNext() && timer.elapsed() < kSliceMilliseconds) {
        iterator->next();
        QFileInfo info = iterator->fileInfo();
        // Read here, so that the screen's thread never waits for the file system.
        info.size();
        info.permissions();
        const QString name = info.fileName();
        if (known.contains(info) || browserconstants::ignoredSystemFolders().contains(name) ||
            name == libraryFolderName())
            continue;
        result.folders << info;
    }
    if (iterator->hasNext())
        result.iterator = std::move(iterator);
    return result;
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex FolderModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int FolderModel::rowCount(const QModelIndex&) const
{
    return m_rows.size();
}

int FolderModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const QFileInfo& folder = m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return decodePrivateUseCharactersQString(folder.fileName());
    if (role == FullPath)
        return folder.absoluteFilePath();
    return QVariant();
}

QHash<int, QByteArray> FolderModel::roleNames() const
{
    static const QHash<int, QByteArray> names{{Qt::DisplayRole, "display"}, {FullPath, "fullPath"}};
    return names;
}

bool FolderModel::canFetchMore(const QModelIndex&) const
{
    if (m_rootPath.isEmpty())
        return false;
    return m_gather.isRunning() || m_iterator || !m_complete || m_refreshing;
}

void FolderModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    setIsFetching(true);
    if (m_gather.isRunning())
        return;
    // A refresh passes only what it has found itself as known. With m_rows instead, folders still
    // present would be skipped and then look gone when the lists are compared.
    m_gather = QtConcurrent::run(QThreadPool::globalInstance(), &FolderModel::gather, m_iterator, m_rootPath,
                                 m_refreshing ? m_refreshRows : m_rows);
    m_watcher.setFuture(m_gather);
}

void FolderModel::onGatherFinished()
{
    // A slice cancelled by a change of folder brings nothing.
    if (m_gather.isCanceled() || m_gather.resultCount() == 0)
        return;
    const GatherResult result = m_gather.result();
    if (!result.folders.isEmpty()) {
        if (m_refreshing) {
            m_refreshRows << result.folders;
        } else {
            // With 10 rows shown and 4 folders found, rows 10 to 13 are announced.
            beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + result.folders.size() - 1);
            m_rows << result.folders;
            endInsertRows();
        }
    }
    // Stored before fetchMore, which hands it to the next slice; with an empty iterator gather
    // would start the folder from its beginning.
    m_iterator = result.iterator;
    if (m_iterator) {
        fetchMore(QModelIndex());
    } else {
        if (m_refreshing)
            reconcileWithRefresh();
        setIsFetching(false);
        m_complete = true;
    }
    setIsEmpty(m_rows.isEmpty());
}

void FolderModel::reconcileWithRefresh()
{
    // The sign picks the branch: 5 folders read against 3 shown adds at most 2 rows, 3 against 5
    // removes at most 2.
    const int difference = m_refreshRows.size() - m_rows.size();
    if (difference > 0) {
        // Only as many as announced: a folder that went meanwhile leaves room for fewer.
        QList<QFileInfo> added;
        for (const QFileInfo& folder : qAsConst(m_refreshRows)) {
            if (added.size() == difference)
                break;
            if (!m_rows.contains(folder))
                added << folder;
        }
        if (!added.isEmpty()) {
            beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + added.size() - 1);
            m_rows << added;
            endInsertRows();
        }
    } else if (difference < 0) {
        const int lastBefore = m_rows.size() - 1;
        int toRemove = -difference;
        // Goes from the last row up, so a removal does not shift the rows still to be visited.
        for (int row = m_rows.size() - 1; row >= 0 && toRemove > 0; --row) {
            const QString path = m_rows.at(row).absoluteFilePath();
            const bool present =
                std::any_of(m_refreshRows.cbegin(), m_refreshRows.cend(),
                            [&path](const QFileInfo& f) { return f.absoluteFilePath() == path; });
            if (present)
                continue;
            beginRemoveRows(QModelIndex(), row, row);
            m_rows.removeAt(row);
            endRemoveRows();
            --toRemove;
        }
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, 0), index(std::min(lastBefore, m_rows.size() - 1), 0));
    }
    m_refreshRows.clear();
    // While this is set, canFetchMore stays true for a folder that is fully read.
    m_refreshing = false;
}

void FolderModel::setRootPath(const QString& path)
{
    if (path == m_rootPath)
        return;
    beginResetModel();
    m_gather.cancel();
    // Waits out the running slice, which cancel cannot interrupt. Otherwise fetchMore below would
    // find it still running and return without starting one for the new folder.
    m_gather.waitForFinished();
    m_rootPath = path;
    m_rows.clear();
    m_refreshRows.clear();
    m_refreshing = false;
    m_iterator.reset();
    m_complete = false;
    setIsEmpty(true);
    endResetModel();
    emit rootPathChanged(path);
    fetchMore(QModelIndex());
    // An empty path starts no slice, so no finished slice would clear a flag left on by the
    // previous folder.
    if (!canFetchMore(QModelIndex()))
        setIsFetching(false);
}

void FolderModel::refresh()
{
    // Set before fetchMore: for a folder already read to its end, only this flag makes
    // canFetchMore true.
    m_refreshing = true;
    m_refreshRows.clear();
    fetchMore(QModelIndex());
}

void FolderModel::setIsFetching(bool fetching)
{
    if (fetching == m_isFetching)
        return;
    m_isFetching = fetching;
    emit isFetchingChanged(fetching);
}

void FolderModel::setIsEmpty(bool empty)
{
    if (empty == m_isEmpty)
        return;
    m_isEmpty = empty;
    emit isEmptyChanged(empty);
}
