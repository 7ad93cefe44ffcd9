#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/QPropertyObserver.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class Property;
class StateMap;

namespace veyAssignments {

// A one-column tree of the assignment editor (controls, assignments, state map), rebuilt by
// mark and sweep whenever its observed property changes: items a build confirms carry its
// build number, the others are pruned afterwards.
class Model : public QAbstractItemModel, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(QModelIndex lastAddedIndex READ lastAddedIndex NOTIFY lastAddedIndexChanged)
public:
    static constexpr int ChildPathRole = 356;
    static constexpr int FirstDynamicRole = 257;
    // Order numbers of the state-map tree: folders before leaves.
    static constexpr int FolderOrder = -2;
    static constexpr int LeafOrder = -1;

    struct Item
    {
        QString name;
        QString value;
        int order = -1;
        Item* parent = nullptr;
        int stamp = -1;
        std::vector<std::unique_ptr<Item>> children;
    };

    Model(const vey::refptr<StateMap>& stateMap, const QString& basePath, QObject* parent = nullptr);
    ~Model() override;

    // Role 257 + i resolves format i ("%1" the item's value) to a property and gives its text;
    // the role is named after the format unless names are given.
    void setDynamicRoles(const QStringList& formats, const QStringList& names = QStringList())
    {
        m_roleFormats = formats;
        m_roleNames = names;
    }
    // Starts observing the property whose changes trigger a rebuild.
    void observe(const vey::refptr<Property>& property);
    const QString& basePath() const { return m_basePath; }
    int buildNumber() const { return m_build; }
    Item* root() { return &m_root; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Finds the child by name (negative order) or by order number, refreshes or inserts it.
    Item* insertOrUpdateItem(Item* parent, const QString& name, const QString& value, int order, int stamp);
    // Removes every item below `item` that the current build did not confirm.
    void prune(Item* item);
    // Writes the text of a string property that a role of 257 and up names for the item;
    // dataChanged and true for such roles even when the property is missing or not a string.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void stateChanged(Property* property) override;

signals:
    void lastAddedIndexChanged();

public slots:
    virtual void buildEntries() {}
    QModelIndex lastAddedIndex() const;
    void _buildEntries();

protected:
    // Starts a build: the next build number for the items it confirms.
    int nextBuild() { return ++m_build; }
    // The text of the string property at the path; empty, and false in `isString`, for a
    // missing property or another kind (nothing is created).
    QString stringAt(const QString& path, bool* isString = nullptr) const;
    void resetTree();
    QModelIndex indexOf(const Item* item) const;

    vey::refptr<StateMap> m_stateMap;

private:
    Item m_root;
    QString m_basePath;
    QStringList m_roleFormats;
    QStringList m_roleNames;
    int m_build = 0;
    Item* m_lastAdded = nullptr;
    vey::refptr<Property> m_observed;
    QTimer m_timer;
};

// The assignments of a controller's script ("<prefix>Assignment/Root"), grouped as outputs,
// inputs and others; filter 1 shows the inputs only, filter 2 the outputs only.
class AssignmentModel : public Model
{
    Q_OBJECT
    Q_PROPERTY(int filter READ filter WRITE setFilter NOTIFY filterChanged)
public:
    AssignmentModel(const vey::refptr<StateMap>& stateMap, const QString& prefix, QObject* parent = nullptr);

    // "Output", "Color", "Note", "CC", "Input", or the type itself.
    static QString categoryOf(const QString& type);

signals:
    void filterChanged();

public slots:
    void setFilter(int filter);
    int filter() const { return m_filter; }
    void buildEntries() override;

private:
    QString m_prefix;
    int m_filter = 0;
};

// The controls of a controller's device script, grouped by message, main and sub type.
class ControlModel : public Model
{
    Q_OBJECT
public:
    ControlModel(const vey::refptr<StateMap>& stateMap, const QString& prefix, QObject* parent = nullptr);

public slots:
    void buildEntries() override;

private:
    QString m_prefix;
};

// The application's state map below the root path; modes 1 and 2 list only properties whose
// value has its flag byte (offset 8) set.
class StateMapModel : public Model
{
    Q_OBJECT
public:
    StateMapModel(const vey::refptr<StateMap>& stateMap, const QString& rootPath, int mode = 0,
                  QObject* parent = nullptr);

    int mode() const { return m_mode; }

    // Enters one property (a folder per path part, the leaf last) with the current build
    // number; none for properties without a translator and for lists, pings and buffers.
    Item* addPropertyEntry(const vey::refptr<Property>& property, const QString& path);

public slots:
    void buildEntries() override;
    // The leaf of an existing property, entered when needed; invalid otherwise.
    QModelIndex getIndexForPath(const QString& path);

private:
    QString m_rootPath;
    int m_mode = 0;
};

} // namespace veyAssignments
