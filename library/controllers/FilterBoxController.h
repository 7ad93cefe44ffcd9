#pragma once

#include "Librarian/sqlite/ValueVariant.h"
#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"

#include <QList>
#include <QObject>
#include <QQmlListProperty>

#include <map>
#include <memory>
#include <set>
#include <vector>

class FilterCriteriaModel;
class LibrarianCollectionController;
class QAbstractItemModel;
class QItemSelection;
class QItemSelectionModel;

namespace librarian {
class Librarian;
class TrackCollection;
template <class Owner> class TrackCollectionObserverForwarder;
} // namespace librarian

// The browser's filter boxes: one list of distinct values (with its selection) for each of
// Genre, Artist, Album, BPM and Key of the main collection, under the state node
// "FilterBoxController". Lives on the GUI thread.
class FilterBoxController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<QAbstractItemModel> filterBoxModels READ filterBoxModelsProperty NOTIFY
                   filterBoxModelsChanged)
    Q_PROPERTY(QQmlListProperty<QItemSelectionModel> filterBoxSelectionModels READ
                   filterBoxSelectionModelsProperty NOTIFY filterBoxSelectionModelsChanged)
    Q_PROPERTY(bool ignoreSelectionChange READ ignoreSelectionChange WRITE setIgnoreSelectionChange NOTIFY
                   ignoreSelectionChangeChanged)
    Q_PROPERTY(int currentFilterModelIndex READ currentFilterModelIndex NOTIFY currentFilterModelIndexChanged)
    Q_PROPERTY(
        bool isWaitingForFilterResult READ isWaitingForFilterResult NOTIFY isWaitingForFilterResultChanged)

public:
    using ColumnFilter = std::map<int, std::set<librarian::ValueVariant>>;

    // The filter columns in box order.
    static const std::vector<int>& filterColumns();
    // The half-width of the BPM window of a BpmTolerance choice; 0 for an index the table does
    // not hold (an empty preference list gives -1).
    static int bpmToleranceHalfWidth(int toleranceIndex);

    FilterBoxController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                        std::shared_ptr<librarian::Librarian> librarian,
                        const vey::refptr<LibrarianCollectionController>& collectionController);
    ~FilterBoxController() override;

    const QList<FilterCriteriaModel*>& filterModels() const { return m_filterModels; }
    const QList<QItemSelectionModel*>& selectionModels() const { return m_selectionModels; }
    // The filter the collection controller's search reads: per column the values of which a
    // track must have one; an empty set leaves the column unrestricted.
    const ColumnFilter& selectedCriteria() const { return m_selectedCriteria; }
    // The collection shown: its completion refreshes the boxes.
    void observeCollection(const std::shared_ptr<librarian::TrackCollection>& collection);
    const std::shared_ptr<librarian::TrackCollection>& filteredCollection() const
    {
        return m_filteredCollection;
    }
    bool ignoreSelectionChange() const { return m_ignoreSelectionChange; }
    void setIgnoreSelectionChange(bool ignore);
    int currentFilterModelIndex() const { return m_currentFilterModelIndex; }
    bool isWaitingForFilterResult() const { return m_isWaitingForFilterResult; }
    // A list was chosen: the boxes wait for the values of its tracks.
    void setWaitingForFilterResult()
    {
        m_isWaitingForFilterResult = true;
        emit isWaitingForFilterResultChanged();
    }
    int keyDisplayMode() const { return m_keyDisplayMode; }

    // No box current, no result awaited, nothing selected; the models stay as they are.
    Q_INVOKABLE void resetFilters();
    // Any thread; the boxes take the collection's values on the controller's thread.
    void onTrackCollectionComplete(const std::shared_ptr<librarian::TrackCollection>& collection);
    // Selects a row of the box of the column, as a touch on it does.
    Q_INVOKABLE void selectFilter(int column, int filterIndex);

    void stateChanged(Property* property) override;

public slots:
    void onFilterSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void onFilterCriteriaModelReset();

signals:
    void modelChanged();
    void filterBoxModelsChanged();
    void filterBoxSelectionModelsChanged();
    void ignoreSelectionChangeChanged();
    void currentFilterModelIndexChanged();
    void isWaitingForFilterResultChanged();

private:
    QQmlListProperty<QAbstractItemModel> filterBoxModelsProperty();
    QQmlListProperty<QItemSelectionModel> filterBoxSelectionModelsProperty();
    void observe(const vey::refptr<Property>& property);
    // The selection model of a filter column; null when the column has no box.
    QItemSelectionModel* selectionModelOf(int column) const;
    // The values a selected row stands for in the filter.
    void insertCriteria(int column, const librarian::ValueVariant& value, int toleranceIndex,
                        bool compatibleKeys, std::set<librarian::ValueVariant>& into) const;
    // Selects again, in a box left of the refreshed ones, the values still chosen there.
    void reselect(int box, const ColumnFilter& filter);

    vey::WeakRef<LibrarianCollectionController> m_collectionController;
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::TrackCollection> m_filteredCollection;
    QList<FilterCriteriaModel*> m_filterModels;
    QList<QItemSelectionModel*> m_selectionModels;
    ColumnFilter m_selectedCriteria;
    vey::refptr<Property> m_bpmTolerance;
    vey::refptr<Property> m_keyCompatibility;
    vey::refptr<Property> m_currentIndex;
    vey::refptr<Property> m_openOrCloseCurrentIndex;
    vey::refptr<Property> m_keyDisplayModeProperty;
    int m_keyDisplayMode = 0;
    bool m_ignoreSelectionChange = false;
    int m_currentFilterModelIndex = -1;
    bool m_isWaitingForFilterResult = false;
    std::shared_ptr<librarian::TrackCollectionObserverForwarder<FilterBoxController>> m_forwarder;
};
