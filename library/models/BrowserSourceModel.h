#pragma once

#include <QCollator>
#include <QList>
#include <QObject>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>
#include <QUrl>

#include <memory>

class QAbstractItemModel;
class SourceChangeInterface;

namespace BrowserSource {

namespace Roles {
Q_NAMESPACE

// Scoped: "Type" names both a role and the kind of a source.
enum class Role : int
{
    Id = Qt::UserRole + 1,
    Name,
    Type,
    IconUrl,
    IsCurrent,
};
Q_ENUM_NS(Role)
constexpr int IdRole = static_cast<int>(Role::Id);
constexpr int NameRole = static_cast<int>(Role::Name);
constexpr int TypeRole = static_cast<int>(Role::Type);
constexpr int IconUrlRole = static_cast<int>(Role::IconUrl);
constexpr int IsCurrentRole = static_cast<int>(Role::IsCurrent);

enum Type : int
{
    Device = 0,
    Streaming = 1,
};
Q_ENUM_NS(Type)
} // namespace Roles

class AdapterInterface;
class HandlerInterface;

// One place the browser can show; it remembers which adapter made it, so that a pick can be
// passed to the source's owner.
class ModelItemInterface : public QStandardItem
{
public:
    using QStandardItem::QStandardItem;
    virtual AdapterInterface* adapter() const = 0;
};

class ModelItem : public ModelItemInterface
{
public:
    explicit ModelItem(AdapterInterface* adapter) : m_adapter(adapter) {}
    AdapterInterface* adapter() const override { return m_adapter; }

private:
    AdapterInterface* m_adapter;
};

// Reads one kind of source (drives, streaming services) from the model its owner keeps, and
// passes a pick on to that owner.
class AdapterInterface
{
public:
    virtual ~AdapterInterface() = default;
    virtual void select(const QString& identifier) = 0;
    virtual bool isCurrent(const QString& identifier) const = 0;
    virtual ModelItemInterface* createItem(int row, const QModelIndex& parent) = 0;
    virtual QAbstractItemModel* sourceModel() const = 0;
    virtual Roles::Type type() const = 0;
    virtual QString identifier(const QModelIndex& index) const = 0;
    virtual QString identifier(int row) const = 0;
    virtual QString name(const QModelIndex& index) const = 0;
    virtual QString iconUrl(const QModelIndex& index) const = 0;
};

// What both adapters share: the source model, its owner and the making of a row.
class Adapter : public AdapterInterface
{
public:
    // Neither is owned; the owner may be absent (picks then go nowhere).
    Adapter(QAbstractItemModel* sourceModel, SourceChangeInterface* owner);

    void select(const QString& identifier) override;
    bool isCurrent(const QString& identifier) const override;
    ModelItemInterface* createItem(int row, const QModelIndex& parent) override;
    QAbstractItemModel* sourceModel() const override { return m_sourceModel; }
    QString identifier(int row) const override;
    using AdapterInterface::identifier;

protected:
    QAbstractItemModel* m_sourceModel;
    SourceChangeInterface* m_owner;
};

// The storage devices of the device model: a drive is named by its root path.
class DeviceAdapter : public Adapter
{
public:
    using Adapter::Adapter;

    Roles::Type type() const override { return Roles::Device; }
    QString identifier(const QModelIndex& index) const override;
    QString name(const QModelIndex& index) const override;
    QString iconUrl(const QModelIndex& index) const override;
    using Adapter::identifier;

    // The icon of a device type of the hot-plugger; unknown kinds look like a USB drive.
    static QString iconForDeviceType(int type);
};

// The connected streaming services: the providers model's first role holds the provider,
// whose name is both the identifier and the shown name.
class StreamingAdapter : public Adapter
{
public:
    using Adapter::Adapter;

    Roles::Type type() const override { return Roles::Streaming; }
    QString identifier(const QModelIndex& index) const override { return providerName(index); }
    QString name(const QModelIndex& index) const override { return providerName(index); }
    QString iconUrl(const QModelIndex& index) const override;
    using Adapter::identifier;

    // The "name" of the provider object in role 257; empty when the role holds no object.
    static QString providerName(const QModelIndex& index);
};

// The unsorted list of every source. It owns the handlers that keep it in step.
class ModelInterface : public QStandardItemModel
{
    Q_OBJECT

public:
    using QStandardItemModel::QStandardItemModel;
};

class Model : public ModelInterface
{
    Q_OBJECT

public:
    using ModelInterface::ModelInterface;
    ~Model() override;

    QHash<int, QByteArray> roleNames() const override;
    // Takes the handler.
    void addHandler(HandlerInterface* handler);
    // The adapter that made a row of this model; null for another index.
    AdapterInterface* adapterOf(const QModelIndex& index) const;

private:
    QList<HandlerInterface*> m_handlers;
};

// Streaming services first, then the drives, each by name the way people count ("Drive 2"
// before "Drive 10").
class ModelSorted : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // Takes the model.
    explicit ModelSorted(ModelInterface* model, QObject* parent = nullptr);
    ~ModelSorted() override;

    ModelInterface* sources() const { return m_model.get(); }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    std::unique_ptr<ModelInterface> m_model;
    QCollator m_collator;
};

class HandlerInterface : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// Keeps the rows of one adapter in the list as its source model's rows come and go.
class Handler : public HandlerInterface
{
    Q_OBJECT

public:
    // Takes the adapter; the rows the source has already are added at once.
    Handler(ModelInterface* model, AdapterInterface* adapter);
    ~Handler() override;

    AdapterInterface* adapter() const { return m_adapter.get(); }

private:
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onModelAboutToBeReset();

    ModelInterface* m_model;
    std::unique_ptr<AdapterInterface> m_adapter;
};

} // namespace BrowserSource
