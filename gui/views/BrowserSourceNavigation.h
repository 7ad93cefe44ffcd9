#pragma once

#include "gui/views/StateMapPropertyNavigation.h"

class CountObserver;

namespace BrowserSource {
class ControllerInterface;
} // namespace BrowserSource

// The navigation over the rows of a browser source: its range follows the source model's rows,
// its cursor the current source, and "enter" chooses the source under the cursor. So a
// controller script writing the two properties walks through the sources and picks one.
class BrowserSourceNavigation : public StateMapPropertyNavigation
{
    Q_OBJECT

public:
    // The controller (not owned) must outlive the navigation. Throws like the base when a
    // property is missing or of another kind.
    BrowserSourceNavigation(BrowserSource::ControllerInterface* controller,
                            const vey::refptr<Property>& indexProperty,
                            const vey::refptr<Property>& selectProperty, QObject* parent = nullptr);
    ~BrowserSourceNavigation() override;

    // The row of the controller's current source, -1 when there is none.
    static int currentRow(const BrowserSource::ControllerInterface* controller);

private:
    void onCountChanged();
    void onEnter();

    BrowserSource::ControllerInterface* m_controller;
    CountObserver* m_count;
};
