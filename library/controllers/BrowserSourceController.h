#pragma once

#include <QModelIndex>
#include <QObject>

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
    virtual QModelIndex currentIndex() const = 0;
    // Choosing the current source again only announces it (currentSelected).
    Q_INVOKABLE virtual void select(const QModelIndex& index) = 0;

signals:
    void currentChanged(const QModelIndex& current);
    void currentSelected();
};

} // namespace BrowserSource
