/*
 * Keeps a cursor over the rows of a source list in step with the controller that holds the current
 * source. Changes run both ways: the controller's currentChanged moves the index, a change in the
 * row count resets the range, and the enter signal selects the row under the cursor. A null
 * controller is allowed and acts like an empty list, with range and cursor at -1.
 */
#include "gui/views/BrowserSourceNavigation.h"

#include "library/controllers/BrowserSourceController.h"
#include "library/models/CountObserver.h"

#include <QAbstractItemModel>

#include <algorithm>

namespace {

int rowCount(const BrowserSource::ControllerInterface* controller)
{
    const QAbstractItemModel* model = controller ? controller->model() : nullptr;
    return model ? model->rowCount() : 0;
}

// An empty model gives the range -1 to -1, so the cursor then rests on "no source".
int firstRow(int rows)
{
    return std::min(rows - 1, 0);
}

} // namespace

// The base is built before m_controller, so its arguments come from the parameter through
// functions that need no object.
BrowserSourceNavigation::BrowserSourceNavigation(BrowserSource::ControllerInterface* controller,
                                                 const vey::refptr<Property>& indexProperty,
                                                 const vey::refptr<Property>& selectProperty, QObject* parent)
    : StateMapPropertyNavigation(firstRow(rowCount(controller)), currentRow(controller),
                                 rowCount(controller) - 1, indexProperty, selectProperty, parent),
      m_controller(controller),
      m_count(new CountObserver(controller ? controller->model() : nullptr, QModelIndex()))
{
    m_count->setParent(this);
    if (m_controller)
        connect(m_controller, &BrowserSource::ControllerInterface::currentChanged, this,
                [this] { setIndex(currentRow(m_controller)); });
    connect(m_count, &CountObserver::countChanged, this, &BrowserSourceNavigation::onCountChanged);
    connect(this, &NavigationInterface::enter, this, &BrowserSourceNavigation::onEnter);
}

BrowserSourceNavigation::~BrowserSourceNavigation() = default;

// An invalid index has row -1 as well, so a controller without a current source gives the same
// answer as no controller.
int BrowserSourceNavigation::currentRow(const BrowserSource::ControllerInterface* controller)
{
    return controller ? controller->current().row() : -1;
}

void BrowserSourceNavigation::onCountChanged()
{
    // Read afresh: several row changes may have come together.
    const int rows = rowCount(m_controller);
    // Three rows give 0 to 2.
    setRange(firstRow(rows), rows - 1);
}

void BrowserSourceNavigation::onEnter()
{
    QAbstractItemModel* model = m_controller ? m_controller->model() : nullptr;
    if (model)
        m_controller->select(model->index(index(), 0));
}
