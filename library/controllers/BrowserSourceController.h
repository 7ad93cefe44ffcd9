#pragma once

#include "library/models/BrowserSourceModel.h"

#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemModel;

namespace BrowserSource {

// What the GUI's source navigation and quick menu need of a browser source: the model of the
// sources, which one is current, and choosing one.
class ControllerInterface : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE virtual QAbstractItemModel* model() const = 0;
    virtual QModelIndex current() const = 0;
    // Choosing the current source again only announces it (currentSelected).
    Q_INVOKABLE virtual void select(const QModelIndex& index) = 0;
    // The owner of a source reports it current; empty: the device its owner holds, if any.
    virtual void selectByIdentifier(const QString& identifier) = 0;

signals:
    void currentChanged(const QModelIndex& current);
    void currentSelected();
};

// The sorted list of sources with one current row. A pick goes to the source's owner, and the
// row becomes current when the owner reports the change back.
class Controller : public ControllerInterface
{
    Q_OBJECT

public:
    // Takes the model.
    explicit Controller(Model* model, QObject* parent = nullptr);
    ~Controller() override;

    QAbstractItemModel* model() const override;
    QModelIndex current() const override { return m_current; }
    void select(const QModelIndex& index) override;
    void selectByIdentifier(const QString& identifier) override;

private:
    AdapterInterface* adapterOf(const QModelIndex& index) const;
    bool isCurrentOfItsOwner(const QModelIndex& index) const;
    void makeCurrent(const QModelIndex& index);

    QPersistentModelIndex m_current;
    bool m_currentRowRemoved = false;
    ModelSorted m_sorted;
};

} // namespace BrowserSource
