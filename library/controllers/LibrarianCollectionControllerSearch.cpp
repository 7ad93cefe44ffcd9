// Searching the collection shown, with the text kept for each list of the sidebar, and
// sorting it by columns.

#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianCollectionControllerSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Librarian.h"
#include "library/controllers/FilterBoxController.h"
#include "library/models/LibrarianCollectionModel.h"

#include <QSettings>

using namespace collectionControllerSupport;

// Changes what the collection view shows by text search, filter and column sorting. Both search
// and sortColumn copy the last request, alter the copy and hand it to startNewCollectionJob, so
// whatever they leave alone carries over. Search text is kept per sidebar entry: when the selected
// entry changes, the text stored for it is put into the search field.
void LibrarianCollectionController::followSelectedCollection(bool searchNow)
{
    if (!m_collections)
        return;
    const QString key = entryOf(m_collections);
    if (key == m_currentCollectionKey)
        return;
    m_currentCollectionKey = key;
    const QString text = m_searchTextByCollection.value(key);
    // A key seen for the first time gets an entry with an empty text.
    m_searchTextByCollection.insert(key, text);
    if (!searchNow)
        m_searchText = text;
    // Raised only around the write to the field, to mark a text that comes from switching lists
    // without a search.
    m_followingCollection = !searchNow;
    if (const vey::refptr<Translator> search = translatorOf(m_search.get()))
        search->setStringValue(text);
    m_followingCollection = false;
}

void LibrarianCollectionController::setShowingSearchResult(bool showing)
{
    if (showing == m_isShowingSearchResult)
        return;
    m_isShowingSearchResult = showing;
    emit isShowingSearchResultChanged();
}

void LibrarianCollectionController::search()
{
    CollectionJob::Settings settings = m_lastRequest;
    const QString text = m_search ? textOf(m_search) : m_searchText;
    m_searchText = text;
    // Nothing is shown yet (the restored state reports the field at start-up): the first list
    // shown takes the text.
    if (!settings.isValid())
        return;
    const std::vector<int> columns = m_librarian ? m_librarian->searchCategories() : std::vector<int>();
    const librarian::TrackCollection::FilterValues filter = filterBoxFilter();
    // The earlier result can serve as the source only if the new one must lie within it: from
    // "dee" to "deep" with the same columns and filters it is kept, from "deep" back to "dee" it
    // is dropped. Folder collections keep their source in either case.
    const bool refines = text.startsWith(m_lastRequest.searchText) &&
                         columns == m_lastRequest.searchColumns && filter == m_lastRequest.filters;
    if (!refines && settings.collectionType != kFolder)
        settings.sourceCollection.reset();
    startNewCollectionJob(settings);
}

void LibrarianCollectionController::setFilterBoxController(const vey::refptr<FilterBoxController>& filterBox)
{
    m_filterBoxController = filterBox;
}

librarian::TrackCollection::FilterValues LibrarianCollectionController::filterBoxFilter() const
{
    const vey::refptr<FilterBoxController> filterBox = m_filterBoxController.lock();
    return filterBox ? filterBox->selectedCriteria() : librarian::TrackCollection::FilterValues();
}

void LibrarianCollectionController::clearSearch()
{
    if (const vey::refptr<Translator> text = translatorOf(m_search.get()))
        text->setStringValue(QString());
    // An empty field stays empty and reports nothing: search anyway.
    if (textOf(m_search).isEmpty())
        search();
}

void LibrarianCollectionController::sortColumn(const QString& role, Qt::SortOrder sortOrder, bool append)
{
    // Without a target collection there is no earlier request to sort again.
    if (!m_lastRequest.targetCollection)
        return;
    const int column =
        LibrarianCollectionModel::sortColumnOfRole(LibrarianCollectionModel::roleOfName(role.toUtf8()));
    const int order = sortOrder == Qt::DescendingOrder ? 1 : 0;
    librarian::TrackCollection::SortOrder sorting;
    // Appending a column already in the order changes only its direction and keeps its rank: (3,
    // 0), (5, 0) with column 3 descending becomes (3, 1), (5, 0). A new column goes last, as the
    // weakest criterion.
    if (append) {
        sorting = m_lastRequest.sorting;
        const auto same =
            std::find_if(sorting.begin(), sorting.end(),
                         [column](const std::pair<int, int>& pair) { return pair.first == column; });
        if (same != sorting.end())
            same->second = order;
        else
            sorting.emplace_back(column, order);
    } else {
        sorting = {{column, order}};
    }
    CollectionJob::Settings settings = m_lastRequest;
    settings.sorting = sorting;
    startNewCollectionJob(settings);
}

QString LibrarianCollectionController::getLastSortingRole() const
{
    const auto roles = LibrarianCollectionModel::rolesOfSortOrder(m_lastRequest.sorting, false);
    // The last role of the sort order is reported; with no sorting it is Song, and
    // getLastSortOrder then answers ascending.
    const int role = roles.isEmpty() ? int(AbstractCollectionModel::Song) : roles.last().first;
    return QString::fromUtf8(AbstractCollectionModel::collectionRoleNames().value(role));
}

Qt::SortOrder LibrarianCollectionController::getLastSortOrder() const
{
    const auto roles = LibrarianCollectionModel::rolesOfSortOrder(m_lastRequest.sorting, false);
    return roles.isEmpty() ? Qt::AscendingOrder : roles.last().second;
}

void LibrarianCollectionController::saveColumnSorting()
{
    const LibrarianCollectionModel::ColumnSortings sortings = m_model->columnSortings();
    // An empty set of sortings leaves the stored one as it was.
    if (sortings.isEmpty())
        return;
    QVariantList pairs;
    for (const auto& pair : sortings)
        pairs.append(QVariant::fromValue(pair));
    // The key contains who(), so controllers with different names keep separate sortings.
    QSettings().setValue(QStringLiteral("ColumnSorting") + who(), pairs);
}
