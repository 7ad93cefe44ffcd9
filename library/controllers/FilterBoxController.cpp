#include "library/controllers/FilterBoxController.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/collection/TrackCollectionObserverForwarder.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "Librarian/library/Librarian.h"
#include "library/models/FilterCriteriaModel.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "Librarian/tables/TrackColumn.h"
#include "core/thread/ThreadHop.h"
#include "translators/StringListTranslator.h"
#include "core/util/ConfigAccessors.h"

#include <QItemSelectionModel>
#include <QQmlEngine>

namespace {

const QByteArray kBpmTolerance("/Client/Preferences/Profile/Application/BpmTolerance");
const QByteArray kKeyCompatibility("/Client/Preferences/Profile/Application/KeyCompatibility");
const QByteArray kKeyDisplayMode("/Client/Preferences/Profile/Application/KeyDisplayMode");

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

template <class T> int countOf(QQmlListProperty<T>* list)
{
    return static_cast<const QList<T*>*>(list->data)->size();
}

template <class T> T* itemAt(QQmlListProperty<T>* list, int index)
{
    return static_cast<const QList<T*>*>(list->data)->value(index);
}

} // namespace

const std::vector<int>& FilterBoxController::filterColumns()
{
    static const std::vector<int> columns = {librarian::TrackColumnGenre, librarian::TrackColumnArtist,
                                             librarian::TrackColumnAlbum, librarian::TrackColumnBpmAnalyzed,
                                             librarian::TrackColumnKey};
    return columns;
}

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
        const int allItemIndex = isPlayerOrConsole(stateMap) ? -1 : 0;
        for (const int column : filterColumns()) {
            auto* model = new FilterCriteriaModel(column, m_librarian, allItemIndex, this);
            model->setDecorator(decoratorFor(column, m_librarian));
            QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
            m_filterModels.append(model);
            auto* selection = new QItemSelectionModel(model, this);
            QQmlEngine::setObjectOwnership(selection, QQmlEngine::CppOwnership);
            m_selectionModels.append(selection);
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
        m_keyDisplayMode = selectedIndex(m_keyDisplayModeProperty);
        observe(m_keyDisplayModeProperty);
    }
}

FilterBoxController::~FilterBoxController()
{
    // The preferences outlive the controller: none may call back into it.
    for (const vey::refptr<Property>& property :
         {m_bpmTolerance, m_keyCompatibility, m_keyDisplayModeProperty}) {
        if (property)
            property->removeObserver(this);
    }
    if (m_forwarder)
        m_forwarder->setCollection(nullptr);
}

void FilterBoxController::observe(const vey::refptr<Property>& property)
{
    if (property)
        property->addObserver(this);
}

void FilterBoxController::setIgnoreSelectionChange(bool ignore)
{
    if (m_ignoreSelectionChange == ignore)
        return;
    m_ignoreSelectionChange = ignore;
    emit ignoreSelectionChangeChanged();
}

void FilterBoxController::resetFilters()
{
    m_currentFilterModelIndex = -1;
    emit currentFilterModelIndexChanged();
    m_isWaitingForFilterResult = false;
    emit isWaitingForFilterResultChanged();
    for (auto& [column, values] : m_selectedCriteria)
        values.clear();
}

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
        if (QItemSelectionModel* selection = selectionModelOf(column))
            emit selection->selectionChanged(selection->selection(), QItemSelection());
    };
    if (property == m_bpmTolerance.get()) {
        reapply(librarian::TrackColumnBpmAnalyzed);
    } else if (property == m_keyCompatibility.get()) {
        reapply(librarian::TrackColumnKey);
    } else if (property == m_keyDisplayModeProperty.get()) {
        const int mode = selectedIndex(m_keyDisplayModeProperty);
        if (mode == m_keyDisplayMode)
            return;
        m_keyDisplayMode = mode;
        for (FilterCriteriaModel* model : qAsConst(m_filterModels)) {
            if (model->filteringCriteria() == librarian::TrackColumnKey && model->rowCount() > 0)
                emit model->dataChanged(model->index(0, 0), model->index(model->rowCount() - 1, 0));
        }
    }
}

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

QQmlListProperty<QItemSelectionModel> FilterBoxController::filterBoxSelectionModelsProperty()
{
    return QQmlListProperty<QItemSelectionModel>(this, &m_selectionModels, &countOf<QItemSelectionModel>,
                                                 &itemAt<QItemSelectionModel>);
}
