/*
 * Keeps track of one current row in a sorted list of browser sources and passes selections to the
 * adapter that owns the row. select() asks the adapter when the row is not yet the adapter's
 * current one; selectByIdentifier() then finds the row for a reported identifier, or for an empty
 * one a device its owner calls current. Both end in makeCurrent(), which moves the mark and tells
 * listeners.
 */
#include "library/controllers/BrowserSourceController.h"

#include <QQmlEngine>
#include <QTimer>

namespace BrowserSource {

Controller::Controller(Model* model, QObject* parent) : ControllerInterface(parent), m_sorted(model)
{
    qRegisterMetaType<Roles::Type>("BrowserSource::Roles::Type");
    // The sorted model is a member, so the QML engine must not take it over and delete it.
    QQmlEngine::setObjectOwnership(&m_sorted, QQmlEngine::CppOwnership);
    // Has to run before the removal, while the current index still has its row number to compare.
    connect(&m_sorted, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (first == last)
                    m_currentRowRemoved = m_current.isValid() && m_current.row() == first;
            });
    // Once the removal is over, the owner's current device (or none) takes the stale row's
    // place.
    connect(&m_sorted, &QAbstractItemModel::rowsRemoved, this, [this] {
        // The zero timer waits for the event loop, so the removal is finished. If another row has
        // become current by then, nothing is done.
        QTimer::singleShot(0, this, [this] {
            if (!m_current.isValid())
                selectByIdentifier(QString());
        });
    });
}

Controller::~Controller() = default;

QAbstractItemModel* Controller::model() const
{
    return const_cast<ModelSorted*>(&m_sorted);
}

AdapterInterface* Controller::adapterOf(const QModelIndex& index) const
{
    // mapToSource only takes indexes of the sorted model, so foreign ones stop here.
    if (!index.isValid() || index.model() != &m_sorted)
        return nullptr;
    const auto* sources = static_cast<const Model*>(m_sorted.sources());
    return sources->adapterOf(m_sorted.mapToSource(index));
}

bool Controller::isCurrentOfItsOwner(const QModelIndex& index) const
{
    const AdapterInterface* adapter = adapterOf(index);
    return adapter && adapter->isCurrent(index.data(Roles::IdRole).toString());
}

void Controller::select(const QModelIndex& index)
{
    // Choosing the current row again sends currentSelected and changes nothing. An invalid index
    // counts as the current one while there is none.
    if (index == QModelIndex(m_current)) {
        emit currentSelected();
        return;
    }
    AdapterInterface* adapter = adapterOf(index);
    if (!adapter)
        return;
    const QString identifier = index.data(Roles::IdRole).toString();
    // If the owner already has this source as current, only the mark has to move. Otherwise the
    // adapter is asked, and the current row stays as it is here.
    if (adapter->isCurrent(identifier))
        selectByIdentifier(identifier);
    else
        adapter->select(identifier);
}

void Controller::selectByIdentifier(const QString& identifier)
{
    if (!identifier.isEmpty()) {
        if (m_current.isValid() && m_current.data(Roles::IdRole).toString() == identifier)
            return;
        for (int row = 0; row < m_sorted.rowCount(); ++row) {
            const QModelIndex index = m_sorted.index(row, 0);
            if (index.data(Roles::IdRole).toString() == identifier) {
                makeCurrent(index);
                return;
            }
        }
        // An identifier without a row leaves the current row alone.
        return;
    }
    // An empty identifier keeps the current row as long as its owner still calls it current.
    if (isCurrentOfItsOwner(m_current))
        return;
    for (int row = 0; row < m_sorted.rowCount(); ++row) {
        const QModelIndex index = m_sorted.index(row, 0);
        if (index.data(Roles::TypeRole).toInt() != Roles::Device)
            continue;
        if (isCurrentOfItsOwner(index)) {
            makeCurrent(index);
            return;
        }
    }
    // No device qualifies, so there is no current row any more.
    makeCurrent(QModelIndex());
}

void Controller::makeCurrent(const QModelIndex& index)
{
    if (index != QModelIndex(m_current)) {
        // The persistent index follows the row while the marks are written.
        const QPersistentModelIndex next(index);
        // The old mark goes first, so two rows are not marked at once.
        if (m_current.isValid())
            m_sorted.setData(m_current, false, Roles::IsCurrentRole);
        if (next.isValid())
            m_sorted.setData(next, true, Roles::IsCurrentRole);
        m_current = next;
    } else if (!m_currentRowRemoved) {
        // After the current row was removed, both indexes can be invalid and so compare equal; the
        // flag lets that case through, and listeners learn that the current row is gone.
        return;
    }
    // Cleared before the signal, so a slot that calls back in does not find it still set.
    m_currentRowRemoved = false;
    emit currentChanged(m_current);
}

} // namespace BrowserSource
