/*
 * Shows the active service's tracks as one growing list. Text written to the "Search" property
 * arrives in stateChanged, which calls search; the service's answers come back through onGotTracks
 * or onTrackSearchResult into takePage, where offset 0 starts the list anew and later offsets
 * extend it. Rows inserted or removed in the model adjust the bound of CurrentItemIndex. The
 * service is held by a plain pointer, also inside the model's naming function, so setProvider has
 * to replace it before it is destroyed.
 */
#include "library/controllers/StreamingCollectionController.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/thread/ThreadHop.h"
#include "library/controllers/LibrarianControllerSupport.h"
#include "library/controllers/StreamingFilterController.h"
#include "library/controllers/StreamingPlaylistsController.h"
#include "library/models/StreamingCollectionModel.h"
#include "streaming/providers/StreamingProvider.h"
#include "translators/IntegerTranslator.h"

#include <algorithm>

using namespace librarianControllerSupport;

StreamingCollectionController::StreamingCollectionController(vey::INode* parent,
                                                             const vey::refptr<StateMap>& stateMap,
                                                             StreamingCollectionModel* model,
                                                             StreamingFilterController* filter,
                                                             StreamingPlaylistsController* playlists)
    : AbstractCollectionController(parent, "Collection", stateMap), m_model(model), m_filter(filter),
      m_playlists(playlists)
{
    m_selectionModel.setModel(m_model.get());
    const auto yesNo = [] { return StateValue::makeTwoStateValue("No", "Yes", false); };
    m_currentItemIndex = createProperty("CurrentItemIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    createProperty("CurrentContentOffset", StateValue::makeDouble());
    m_search = createProperty("Search", StateValue::makeEmptyString(), Observe | AttributeFlagA);
    createProperty("Searching", yesNo(), AttributeFlagB);
    createProperty("Updating", yesNo());
    connect(m_model.get(), &QAbstractItemModel::modelAboutToBeReset, this,
            &StreamingCollectionController::updateMaximumSelectionIndex);
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this,
            &StreamingCollectionController::updateMaximumSelectionIndex);
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, [this] {
        updateMaximumSelectionIndex();
        selectFirstRowIfNone();
    });
}

StreamingCollectionController::~StreamingCollectionController() = default;

// m_provider changes before the property is written: new text leads to stateChanged and search,
// and that query has to go to the new service. With no provider the naming function is empty and
// the search text is cleared.
void StreamingCollectionController::setProvider(StreamingProvider* provider)
{
    m_model->clear();
    m_provider = provider;
    m_model->setSha1Naming(
        provider ? std::function<QString(const std::string&)>(
                       [provider](const std::string& id) { return provider->getSha1TrackId(id); })
                 : std::function<QString(const std::string&)>());
    const QString text = provider ? provider->currentSearchAction().searchText : QString();
    if (const auto search = translatorCast<StringTranslator>(m_search))
        search->setString(text);
}

QString StreamingCollectionController::pathOfRow(int row) const
{
    return m_model->data(m_model->index(row, 0), AbstractCollectionModel::AbsolutePath).toString();
}

QAbstractItemModel* StreamingCollectionController::collectionModel() const
{
    return m_model.get();
}

// The method is const while its users need to change the selection, hence the cast on a member
// that is not itself const.
QItemSelectionModel* StreamingCollectionController::collectionSelectionModel() const
{
    return const_cast<QItemSelectionModel*>(&m_selectionModel);
}

int StreamingCollectionController::selectedTrackCount() const
{
    return m_selectionModel.selectedRows().size();
}

bool StreamingCollectionController::isCurrentCollectionEmpty() const
{
    return m_model->rowCount() == 0;
}

bool StreamingCollectionController::isRowAvailable(int row) const
{
    return m_model->isRowAvailable(row);
}

void StreamingCollectionController::stateChanged(Property* property)
{
    if (!property || property != m_search.get())
        return;
    // True means the call was passed on to this object's thread, where the lambda enters
    // stateChanged again, so m_searchText and the query are handled there.
    if (hopToThreadOf(this, property, [this](Property* held) { stateChanged(held); }))
        return;
    const QString text = textOf(m_search);
    // Writing the same text again starts no second query.
    if (text == m_searchText)
        return;
    m_searchText = text;
    search();
}

// An empty text is sent like any other. Without a service nothing is sent, though stateChanged has
// already remembered the text.
void StreamingCollectionController::search()
{
    if (!m_provider)
        return;
    Streaming::APIQuery query;
    query.kind = Streaming::ActionSearch;
    query.searchCategory = Streaming::SearchAll;
    query.allCategories = true;
    query.searchText = m_searchText;
    m_provider->performAction(Streaming::APIAction(query));
}

// Writes the property and leaves the query to stateChanged, so a search started from here takes
// the same path as any other change of the property.
void StreamingCollectionController::searchFor(const QString& text)
{
    if (const auto search = translatorCast<StringTranslator>(m_search))
        search->setString(text);
}

void StreamingCollectionController::clearSearch()
{
    if (const auto search = translatorCast<StringTranslator>(m_search))
        search->setString(QString());
}

// With pages of 50, offset 0 clears the list and fills rows 0 to 49, and offset 50 appends rows 50
// to 99. A first page whose tracks are already shown is dropped, which keeps the rows, and false
// tells onGotTracks to leave the current row alone.
bool StreamingCollectionController::takePage(const Streaming::Paging<Streaming::Track>& results)
{
    if (results.action.offset == 0) {
        if (m_model->showsTracks(results.items))
            return false;
        m_model->clear();
    }
    m_model->append(results);
    return true;
}

void StreamingCollectionController::onGotTracks(const Streaming::Paging<Streaming::Track>& results)
{
    const int kind = results.action.kind;
    // Search results count while the filter tree is active, browse results while the playlists
    // tree is. A controller already destroyed reads as null through its QPointer and so counts as
    // inactive.
    const bool wanted = (kind == Streaming::ActionSearch && m_filter && m_filter->isActive()) ||
                        (kind == Streaming::ActionBrowse && m_playlists && m_playlists->isActive());
    if (!wanted)
        return;
    // Holds the model for the whole call, so it outlives the slots run by performAction and by the
    // row signals.
    const std::shared_ptr<StreamingCollectionModel> held = m_model;
    // Sent with the first page alone, or each further page would start the second query again.
    if (results.action.offset == 0 && results.action.followUp && m_provider)
        m_provider->performAction(Streaming::APIAction(results.action.second));
    if (!takePage(results) || results.action.offset != 0)
        return;
    // An empty first page gives an invalid index, which leaves no row current.
    const QModelIndex first = m_model->index(0, 0);
    m_selectionModel.setCurrentIndex(first.isValid() ? first : QModelIndex(),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void StreamingCollectionController::onTrackSearchResult(const Streaming::Paging<Streaming::Track>& results)
{
    if (results.action.kind != Streaming::ActionSearch || !m_filter || !m_filter->isActive())
        return;
    const std::shared_ptr<StreamingCollectionModel> held = m_model;
    takePage(results);
}

void StreamingCollectionController::onClearAllSearchResults()
{
    const std::shared_ptr<StreamingCollectionModel> held = m_model;
    m_model->clear();
}

void StreamingCollectionController::onActionCancelled(const Streaming::APIAction& action)
{
    // Searches for other things than tracks do not fill this list.
    if (action.kind == Streaming::ActionSearch && action.searchCategory != Streaming::SearchTracks &&
        action.searchCategory != Streaming::SearchAll)
        return;
    m_model->setIsLazyLoading(false);
}

// 25 rows give a maximum of 24; an empty list gives 0 instead of -1.
void StreamingCollectionController::updateMaximumSelectionIndex()
{
    if (const auto current = translatorCast<IntegerTranslator>(m_currentItemIndex))
        current->setMaximum(std::max(0, m_model->rowCount() - 1));
}

void StreamingCollectionController::selectFirstRowIfNone()
{
    if (m_selectionModel.currentIndex().isValid() || m_model->rowCount() == 0)
        return;
    if (const auto current = translatorCast<IntegerTranslator>(m_currentItemIndex))
        current->setValue(0);
    // NoUpdate makes the row current without selecting it, so selectedTrackCount does not rise.
    m_selectionModel.setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::NoUpdate);
}
