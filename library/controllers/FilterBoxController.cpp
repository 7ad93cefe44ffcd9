/*
 * Runs a row of filter boxes, each a criteria model paired by index with a selection model, and
 * keeps them in step with the filter of a track collection. A changed selection becomes a set of
 * accepted values per column in m_selectedCriteria, and the collection controller is asked to
 * search. The completed collection comes back through the forwarder; boxes right of the one last
 * used are refilled and the others keep their lists and get their rows reselected. Preference
 * changes take the same path by emitting the selection signal again. One flag,
 * m_ignoreSelectionChange, keeps the code's own selection changes from starting further searches.
 */
#include "library/controllers/FilterBoxController.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/collection/TrackCollectionObserverForwarder.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/TrackColumn.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/thread/ThreadHop.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/KeyIndex.h"
#include "core/util/LoggingCategories.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/models/FilterCriteriaModel.h"
#include "translators/StringListTranslator.h"

#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace {

const QByteArray kBpmTolerance("/Client/Preferences/Profile/Application/BpmTolerance");
const QByteArray kKeyCompatibility("/Client/Preferences/Profile/Application/KeyCompatibility");
const QByteArray kKeyDisplayMode("/Client/Preferences/Profile/Application/KeyDisplayMode");

// Falls back to index 0 when the property yields no string list. For the tolerance that means a
// half width of 0, and for key compatibility it means off, since only index 1 turns it on.
int selectedIndex(const vey::refptr<Property>& property)
{
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property);
    return list ? list->currentIndex() : 0;
}

// The decorator of a filter column, with "No " and the column's name for an empty value.
FilterCriteriaModel::ValueDecorator* decoratorFor(int column,
                                                  const std::shared_ptr<librarian::Librarian>& librarian)
{
    const QVariant empty = QStringLiteral("No ") + FilterCriteriaModel::columnName(column);
    switch (column) {
    case librarian::TrackColumnBpmAnalyzed:
        return new DoubleDecorator(empty);
    case librarian::TrackColumnKey:
        return new KeyDecorator(empty, librarian);
    default:
        return new StringDecorator(empty);
    }
}

// Equal when every column restricted in either holds the same values in both; a column
// without an entry is as unrestricted as one with an empty set.
bool sameFilter(const FilterBoxController::ColumnFilter& a, const FilterBoxController::ColumnFilter& b)
{
    // Looks only at the columns that the first filter restricts, so it must run both ways: with
    // Genre restricted in a and nothing in b, covered(b, a) is true and only covered(a, b) finds
    // the difference.
    const auto covered = [](const FilterBoxController::ColumnFilter& one,
                            const FilterBoxController::ColumnFilter& other) {
        for (const auto& [column, values] : one) {
            if (values.empty())
                continue;
            const auto found = other.find(column);
            if (found == other.end() || found->second != values)
                return false;
        }
        return true;
    };
    return covered(a, b) && covered(b, a);
}

// Asks for a non-empty set, not a non-empty map: the controller keeps an entry for each filter
// column even when that column is unrestricted.
bool restricts(const FilterBoxController::ColumnFilter& filter)
{
    return std::any_of(filter.begin(), filter.end(), [](const auto& entry) { return !entry.second.empty(); });
}

// The whole BPM a box shows for a value (127.5 shows 128).
long long shownBpm(double bpm)
{
    // The cast cuts off the fraction, so adding 0.5 first rounds to the nearest whole number:
    // 127.49 gives 127 and 127.5 gives 128.
    return static_cast<long long>(bpm + 0.5);
}

// The data pointer is untyped, so T must be exactly the element type of the list it was made from;
// a list of a derived type needs its own functions.
template <class T> int countOf(QQmlListProperty<T>* list)
{
    return static_cast<const QList<T*>*>(list->data)->size();
}

// An index outside the list gives a null pointer, because QList::value returns a default value
// instead of asserting.
template <class T> T* itemAt(QQmlListProperty<T>* list, int index)
{
    return static_cast<const QList<T*>*>(list->data)->value(index);
}

} // namespace

// The order is that of the boxes from left to right, and it matters: a choice in one box clears
// the filter of all columns after it, so a genre change drops the artist but an artist change
// keeps the genre.
const std::vector<int>& FilterBoxController::filterColumns()
{
    static const std::vector<int> columns = {librarian::TrackColumnGenre, librarian::TrackColumnArtist,
                                             librarian::TrackColumnAlbum, librarian::TrackColumnBpmAnalyzed,
                                             librarian::TrackColumnKey};
    return columns;
}

// Translates the position in the preference's list into whole BPM on either side of the chosen
// tempo. Index 4 gives 5, so 128 accepts 123 to 133; an index outside the table gives 0, which
// accepts just tempos shown as 128.
int FilterBoxController::bpmToleranceHalfWidth(int toleranceIndex)
{
    static const int halfWidths[] = {0, 1, 2, 3, 5, 10, 15};
    constexpr int count = int(sizeof(halfWidths) / sizeof(halfWidths[0]));
    return toleranceIndex >= 0 && toleranceIndex < count ? halfWidths[toleranceIndex] : 0;
}

// Creates the boxes before it observes the preferences, and appends each model and its selection
// in the same pass, so that one index finds both. The models and selections are children of this
// object and are destroyed with it.
FilterBoxController::FilterBoxController(
    vey::INode* parent, const vey::refptr<StateMap>& stateMap,
    std::shared_ptr<librarian::Librarian> librarian,
    const vey::refptr<LibrarianCollectionController>& collectionController)
    : QObject(nullptr), RefcountedStateNode(parent, "FilterBoxController", stateMap),
      m_collectionController(collectionController), m_librarian(std::move(librarian))
{
    m_forwarder = std::make_shared<librarian::TrackCollectionObserverForwarder<FilterBoxController>>(this);
    if (m_librarian)
        m_librarian->setFilterColumns(
            std::vector<std::int32_t>(filterColumns().begin(), filterColumns().end()));

    // Without a collection model there is nothing to filter: no boxes.
    if (collectionController && collectionController->collectionModel()) {
        // Player and console have no "All" row, so the values start at row 0; elsewhere "All"
        // takes row 0 and the values start at row 1. In both cases the first value is at this
        // index plus one.
        const int allItemIndex = isPlayerOrConsole(stateMap) ? -1 : 0;
        for (const int column : filterColumns()) {
            auto* model = new FilterCriteriaModel(column, m_librarian, allItemIndex, this);
            model->setDecorator(decoratorFor(column, m_librarian));
            // Keeps the QML engine from ever deleting an object that this controller owns and
            // still points to.
            QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
            m_filterModels.append(model);
            auto* selection = new QItemSelectionModel(model, this);
            connect(selection, &QItemSelectionModel::selectionChanged, this,
                    &FilterBoxController::onFilterSelectionChanged);
            connect(model, &QAbstractItemModel::modelReset, this,
                    &FilterBoxController::onFilterCriteriaModelReset);
            QQmlEngine::setObjectOwnership(selection, QQmlEngine::CppOwnership);
            m_selectionModels.append(selection);
            // Indexing the map creates the column's empty set, which means unrestricted.
            m_selectedCriteria[column];
        }
    }

    m_currentIndex = createProperty("CurrentIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    m_openOrCloseCurrentIndex =
        createProperty("OpenOrCloseCurrentIndex", StateValue::makeActionTriggerValue("", ""));

    if (stateMap) {
        // Observing answers at once with the current value; that is no change of a selection.
        m_ignoreSelectionChange = true;
        m_bpmTolerance = stateMap->findProperty(kBpmTolerance);
        observe(m_bpmTolerance);
        m_keyCompatibility = stateMap->findProperty(kKeyCompatibility);
        observe(m_keyCompatibility);
        m_ignoreSelectionChange = false;
        m_keyDisplayModeProperty = stateMap->findProperty(kKeyDisplayMode);
        // Read before observing, so that the immediate answer finds the mode unchanged and does
        // not announce a change of the keys' display. The ignore flag is already off by then.
        m_keyDisplayMode = selectedIndex(m_keyDisplayModeProperty);
        observe(m_keyDisplayModeProperty);
    }
}

FilterBoxController::~FilterBoxController()
{
    // The preferences outlive the controller: none may call back into it.
    for (const vey::refptr<Property>& property :
         {m_bpmTolerance, m_keyCompatibility, m_keyDisplayModeProperty}) {
        // These stay null when there was no state map.
        if (property)
            property->removeObserver(this);
    }
    // The forwarder was built with a plain pointer to this object, so it must let go of the
    // collection, which others may keep alive.
    if (m_forwarder)
        m_forwarder->setCollection(nullptr);
}

void FilterBoxController::observe(const vey::refptr<Property>& property)
{
    if (property)
        property->addObserver(this);
}

// While it is on, selection changes and preference changes are dropped, not stored for later, so
// it has to be switched off again right after the change it covers.
void FilterBoxController::setIgnoreSelectionChange(bool ignore)
{
    // QML sets it around its own selection changes; nothing is bound to it.
    m_ignoreSelectionChange = ignore;
}

// Forgets the filter without touching the rows selected in the boxes or starting a search. With
// the index at -1, the next completed collection refills the boxes from the first one on.
void FilterBoxController::resetFilters()
{
    m_currentFilterModelIndex = -1;
    emit currentFilterModelIndexChanged();
    m_isWaitingForFilterResult = false;
    emit isWaitingForFilterResultChanged();
    for (auto& [column, values] : m_selectedCriteria)
        values.clear();
}

// The collection set here is the one that completions are checked against:
// onTrackCollectionComplete discards a different one, so a new collection has to be followed
// before its completion is handled.
void FilterBoxController::observeCollection(const std::shared_ptr<librarian::TrackCollection>& collection)
{
    m_forwarder->setCollection(collection);
}

// Widens the value of one row to all the values the filter should accept for it. Both the
// selection handler and reselect go through here, so the sets they compare are built by the same
// rules.
void FilterBoxController::insertCriteria(int column, const librarian::ValueVariant& value, int toleranceIndex,
                                         bool compatibleKeys, std::set<librarian::ValueVariant>& into) const
{
    // The entry for tracks without a value has no neighbours: neither tolerance nor key
    // compatibility applies to it.
    if (std::holds_alternative<librarian::NullValue>(value)) {
        into.insert(value);
        return;
    }
    if (column == librarian::TrackColumnBpmAnalyzed) {
        const double* bpm = std::get_if<double>(&value);
        if (!bpm) {
            qCWarning(lcDatabase) << "Error on converting Variant to double (bpm)";
            return;
        }
        // The window is measured on the shown number. With 127.5 and a half width of 1 the centre
        // is 128: 127, 128 and 129 go in, then each listed tempo from 126.5 up to, but not
        // including, 129.5.
        const long long centre = shownBpm(*bpm);
        const int halfWidth = bpmToleranceHalfWidth(toleranceIndex);
        for (long long whole = centre - halfWidth; whole <= centre + halfWidth; ++whole)
            into.insert(double(whole));
        // The library keeps tempos to its display precision and the query compares them so:
        // the window's whole numbers alone would miss a 127.5 shown as 128. The values the
        // box lists inside the window are the tempos its tracks have.
        const FilterCriteriaModel* model = nullptr;
        // The method gets only a column, so the box that lists its values has to be looked up.
        for (const FilterCriteriaModel* box : m_filterModels)
            if (box->filteringCriteria() == column)
                model = box;
        // Without a collection in the box, the whole numbers inserted above are all there is.
        if (const auto& shown = model ? model->trackCollection() : nullptr) {
            for (const librarian::ValueVariant& listed : shown->uniqueFilterValuesOf(column)) {
                const double* other = std::get_if<double>(&listed);
                if (other && std::llabs(shownBpm(*other) - centre) <= halfWidth)
                    into.insert(listed);
            }
        }
        return;
    }
    into.insert(value);
    if (column != librarian::TrackColumnKey || !compatibleKeys)
        return;
    const int* key = std::get_if<int>(&value);
    if (!key) {
        qCWarning(lcDatabase) << "Error on converting Variant to int (key)";
        return;
    }
    // The chosen key is already in; the set absorbs it if it is listed among its compatible keys
    // again.
    for (const int compatible : veyKeys::compatibleKeys(*key))
        into.insert(compatible);
}

// Rereads the whole selection of the box that sent the signal, so the two arguments are not
// needed. The box is found through sender(), which is why a preference change emits the signal
// instead of calling this method.
void FilterBoxController::onFilterSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    if (m_ignoreSelectionChange || (stateMap() && stateMap()->deserializer()))
        return;
    auto* selection = qobject_cast<QItemSelectionModel*>(sender());
    const int box = selection ? m_selectionModels.indexOf(selection) : -1;
    if (box < 0)
        return;
    const FilterCriteriaModel* model = m_filterModels.at(box);
    const int column = model->filteringCriteria();
    // Worked out on a copy, so that the result can be compared with the filter in force before
    // replacing it.
    ColumnFilter filter = m_selectedCriteria;
    const int toleranceIndex = selectedIndex(m_bpmTolerance);
    const bool compatibleKeys = m_keyCompatibility && selectedIndex(m_keyCompatibility) == 1;

    std::set<librarian::ValueVariant>& values = filter[column];
    values.clear();
    const QModelIndexList rows = selection->selectedIndexes();
    // "All" among the selected rows outweighs the others and leaves the set empty, meaning
    // unrestricted. With an all-item index of -1 no row matches, and there an empty selection
    // gives the same empty set.
    const bool all = std::any_of(rows.begin(), rows.end(), [model](const QModelIndex& row) {
        return row.row() == model->allItemIndex() && row.column() == 0 && row.model() == model;
    });
    if (!all) {
        for (const QModelIndex& row : rows)
            insertCriteria(column, model->criteriaValue(row), toleranceIndex, compatibleKeys, values);
    }
    // The boxes to the right offer only what the new choice leaves: they start again at "All".
    for (int right = box + 1; right < m_filterModels.size(); ++right)
        filter[m_filterModels.at(right)->filteringCriteria()].clear();

    // Stops here when nothing really changed, for example when the tolerance is altered while the
    // BPM box is unrestricted; otherwise a needless search would run.
    if (sameFilter(filter, m_selectedCriteria))
        return;
    m_selectedCriteria = std::move(filter);
    const vey::refptr<LibrarianCollectionController> collection = m_collectionController.lock();
    if (!collection)
        return;
    // Both members are set before the search starts, because the completion reads them to decide
    // which boxes to refill and whether to end the waiting.
    m_isWaitingForFilterResult = true;
    emit isWaitingForFilterResultChanged();
    m_currentFilterModelIndex = box;
    emit currentFilterModelIndexChanged();
    collection->search();
}

// Brings the rows of a box in line with the filter without replacing the values it lists. The
// caller must have the ignore flag set, since the selection changes made here would otherwise
// count as new choices.
void FilterBoxController::reselect(int box, const ColumnFilter& filter)
{
    FilterCriteriaModel* model = m_filterModels.at(box);
    QItemSelectionModel* selection = m_selectionModels.at(box);
    const int column = model->filteringCriteria();
    const auto wanted = filter.find(column);
    const std::shared_ptr<librarian::TrackCollection> shown = model->trackCollection();
    if (wanted == filter.end() || !shown)
        return;
    // A box whose rows still stand for the filter keeps the rows the user touched.
    std::set<librarian::ValueVariant> current;
    const QModelIndexList rows = selection->selectedIndexes();
    const bool all = std::any_of(rows.begin(), rows.end(), [model](const QModelIndex& row) {
        return row.row() == model->allItemIndex();
    });
    if (!all) {
        for (const QModelIndex& row : rows)
            insertCriteria(column, model->criteriaValue(row), selectedIndex(m_bpmTolerance),
                           m_keyCompatibility && selectedIndex(m_keyCompatibility) == 1, current);
    }
    // Avoids spreading one choice over several rows: after picking 128 with a tolerance of 1 the
    // filter also holds 127 and 129, yet the single row 128 yields the same set and stays as it
    // is. An empty set counts as a match only if "All" is really selected.
    if (current == wanted->second && (!current.empty() || all))
        return;
    const std::vector<librarian::ValueVariant> listed = shown->uniqueFilterValuesOf(column);
    bool selected = false;
    if (!wanted->second.empty()) {
        selection->clearSelection();
        for (const librarian::ValueVariant& value : wanted->second) {
            const auto found = std::find(listed.begin(), listed.end(), value);
            // A widened filter can hold values the box does not list, such as a whole BPM that no
            // track has.
            if (found == listed.end())
                continue;
            // Turns the position in the list into a row: the third value, at offset 2, is row 3
            // below an "All" row and row 2 without one.
            const int row = model->allItemIndex() + 1 + int(found - listed.begin());
            selection->select(model->index(row, 0), QItemSelectionModel::Select);
            selected = true;
        }
    }
    if (!selected)
        selection->select(model->index(model->allItemIndex(), 0), QItemSelectionModel::Select);
}

// A null collection is accepted and sets each box back to unrestricted with no collection behind
// it.
void FilterBoxController::onTrackCollectionComplete(
    const std::shared_ptr<librarian::TrackCollection>& collection)
{
    // When the call is handed over to this object's thread, the captured shared pointer keeps the
    // collection alive until it runs there.
    if (hopToThreadOf(this, [this, collection] { onTrackCollectionComplete(collection); }))
        return;
    // A completion queued before the list changed again is not what is shown any more.
    const std::shared_ptr<librarian::TrackCollection> followed = m_forwarder->collection();
    if (collection && followed && followed != collection)
        return;
    // Returning here leaves the boxes and the waiting state untouched, so that no box is filled
    // from outdated values.
    if (collection && !collection->uniqueFilterValuesCurrent())
        return;
    m_filteredCollection = collection;
    // The destructor clears the flag on every way out of the method. Until then, filling and
    // reselecting the boxes cannot be mistaken for choices that start another search.
    struct Ignoring
    {
        explicit Ignoring(bool& flag) : flag(flag) { flag = true; }
        ~Ignoring() { flag = false; }
        bool& flag;
    } ignoring(m_ignoreSelectionChange);

    const ColumnFilter filter = collection ? collection->filterValues() : ColumnFilter();
    // After a choice in the artist box, index 1, this is 2: album, BPM and key are refilled, while
    // genre and artist only have their rows checked. Without any restriction it is 0 and every box
    // is refilled.
    const int first = !collection || !restricts(filter) ? 0 : std::max(0, m_currentFilterModelIndex + 1);
    for (int box = first; box < m_filterModels.size(); ++box) {
        FilterCriteriaModel* model = m_filterModels.at(box);
        QItemSelectionModel* selection = m_selectionModels.at(box);
        model->setTrackCollection(collection);
        // Cleared by hand, because the selection handler ignores the change to "All" made below
        // and would leave the old values in the filter.
        m_selectedCriteria[model->filteringCriteria()].clear();
        const QModelIndex all = model->index(model->allItemIndex(), 0);
        selection->select(all, QItemSelectionModel::ClearAndSelect);
        selection->setCurrentIndex(all, QItemSelectionModel::Select | QItemSelectionModel::Current);
    }
    // These boxes are not given the new collection, so they go on offering the alternatives to the
    // current choice instead of just what the filter left over.
    for (int box = 0; box < first && box < m_filterModels.size(); ++box)
        reselect(box, filter);

    // Only a completion that a box's search was waiting for moves the collection controller to its
    // first index; other completions leave its position alone.
    if (m_isWaitingForFilterResult && collection) {
        if (restricts(filter)) {
            if (const vey::refptr<LibrarianCollectionController> controller = m_collectionController.lock())
                controller->setCurrentIndex(0);
        }
        m_isWaitingForFilterResult = false;
        emit isWaitingForFilterResultChanged();
    }
}

// Selects a row as a user would, with the ignore flag untouched, so a search can follow.
// filterIndex counts rows, including "All" where there is one: row 1 is then the first value. An
// unknown column is passed over silently, a bad row with a warning.
void FilterBoxController::selectFilter(int column, int filterIndex)
{
    const auto box = std::find_if(
        m_filterModels.begin(), m_filterModels.end(),
        [column](const FilterCriteriaModel* model) { return model->filteringCriteria() == column; });
    if (box == m_filterModels.end())
        return;
    FilterCriteriaModel* model = *box;
    const QModelIndex index = model->index(filterIndex, 0);
    if (filterIndex < 0 || !index.model() || filterIndex >= model->rowCount()) {
        qCWarning(lcDatabase) << "void FilterBoxController::selectFilter(librarian::ETrackColumn, int)"
                              << "Invalid indexToSelect!";
        return;
    }
    // Replaces whatever was selected in the box, even several rows.
    m_selectionModels.at(int(box - m_filterModels.begin()))
        ->select(index, QItemSelectionModel::ClearAndSelect);
}

// The selection still has the same model; the signal is sent so that whatever is bound to that
// model reads it again after the reset.
void FilterBoxController::onFilterCriteriaModelReset()
{
    const int box = m_filterModels.indexOf(qobject_cast<FilterCriteriaModel*>(sender()));
    if (box >= 0)
        emit m_selectionModels.at(box)->modelChanged(m_filterModels.at(box));
}

// Gives null for a column without a box, which is the case for all columns when there was no
// collection model at construction.
QItemSelectionModel* FilterBoxController::selectionModelOf(int column) const
{
    for (int box = 0; box < m_filterModels.size(); ++box) {
        if (m_filterModels.at(box)->filteringCriteria() == column)
            return m_selectionModels.value(box);
    }
    return nullptr;
}

void FilterBoxController::stateChanged(Property* property)
{
    if (!property)
        return;
    // Preferences may change on any thread; the boxes live on this one.
    if (hopToThreadOf(this, property, [this](Property* held) { stateChanged(held); }))
        return;
    if (m_ignoreSelectionChange)
        return;
    // A new tolerance or compatibility applies the BPM or Key selection again.
    const auto reapply = [this](int column) {
        // Emitting the signal with the unchanged selection makes onFilterSelectionChanged rebuild
        // the values under the new preference. With 128 selected, going from a half width of 0 to
        // 2 widens the filter to 126 to 130, starts a search and clears the key box to the right.
        if (QItemSelectionModel* selection = selectionModelOf(column))
            emit selection->selectionChanged(selection->selection(), QItemSelection());
    };
    if (property == m_bpmTolerance.get()) {
        reapply(librarian::TrackColumnBpmAnalyzed);
    } else if (property == m_keyCompatibility.get()) {
        reapply(librarian::TrackColumnKey);
    } else if (property == m_keyDisplayModeProperty.get()) {
        const int mode = selectedIndex(m_keyDisplayModeProperty);
        // Changes that leave the mode as it was, among them the first answer to observing, need no
        // redraw.
        if (mode == m_keyDisplayMode)
            return;
        m_keyDisplayMode = mode;
        for (FilterCriteriaModel* model : qAsConst(m_filterModels)) {
            // Only the text of the keys changes, not their values, so announcing changed data is
            // enough and, unlike a reset, keeps the selection. An empty model is left out because
            // its last row would be -1.
            if (model->filteringCriteria() == librarian::TrackColumnKey && model->rowCount() > 0)
                emit model->dataChanged(model->index(0, 0), model->index(model->rowCount() - 1, 0));
        }
    }
}

// Needs its own functions: the shared templates would read the untyped pointer as a list of
// QAbstractItemModel pointers, which is a different type from the list stored. With just a count
// and an access function, QML can read the list but not alter it.
QQmlListProperty<QAbstractItemModel> FilterBoxController::filterBoxModelsProperty()
{
    // The list holds FilterCriteriaModel pointers, each a QAbstractItemModel.
    return QQmlListProperty<QAbstractItemModel>(
        this, &m_filterModels,
        [](QQmlListProperty<QAbstractItemModel>* list) {
            return static_cast<const QList<FilterCriteriaModel*>*>(list->data)->size();
        },
        [](QQmlListProperty<QAbstractItemModel>* list, int index) -> QAbstractItemModel* {
            return static_cast<const QList<FilterCriteriaModel*>*>(list->data)->value(index);
        });
}

// The order is the same as that of the box models, so QML can pair a model and its selection by
// index.
QQmlListProperty<QItemSelectionModel> FilterBoxController::filterBoxSelectionModelsProperty()
{
    return QQmlListProperty<QItemSelectionModel>(this, &m_selectionModels, &countOf<QItemSelectionModel>,
                                                 &itemAt<QItemSelectionModel>);
}
