#include "gui/views/QuickBrowserSourceMenuViewController.h"

#include "gui/views/BrowserSourceNavigation.h"

#include "library/controllers/BrowserSourceController.h"

#include <QAbstractItemModel>

#include <stdexcept>

QuickBrowserSourceMenuViewController::QuickBrowserSourceMenuViewController(
    BrowserSource::ControllerInterface* controller, const vey::refptr<Property>& selectDatabaseSource,
    const vey::refptr<Property>& toggle, StateMapPropertyNavigation* navigation, QObject* parent)
    : QuickBrowserSourceMenuViewControllerInterface(parent), m_controller(controller),
      m_selectDatabaseSource(vey::makeRefcounted<Setter>(selectDatabaseSource)),
      m_toggleSetter(vey::makeRefcounted<Setter>(toggle)), m_navigation(navigation)
{
    // A source dialog that cannot be opened would leave the player without a way to a source.
    if (!translatorCast<TwoStateTranslator>(selectDatabaseSource))
        throw std::runtime_error("PropertySet Translator is null.");
    // The hardware button (or a script) presses the toggle; it goes back off at once. Presses
    // from other threads are answered on this one.
    m_toggleObserver = vey::makeRefcounted<Observer>(
        toggle,
        [this](bool on) {
            if (!on)
                return;
            toggleVisibility();
            m_toggleSetter->set(false);
        },
        false, this);
    if (m_controller) {
        connect(m_controller, &BrowserSource::ControllerInterface::currentChanged, this,
                &QuickBrowserSourceMenuViewController::onCurrentChanged);
        connect(m_controller, &BrowserSource::ControllerInterface::currentSelected, this,
                &QuickBrowserSourceMenuViewController::onCurrentSelected);
    }
}

QuickBrowserSourceMenuViewController::~QuickBrowserSourceMenuViewController()
{
    m_toggleObserver.reset();
    m_toggleSetter.reset();
    m_selectDatabaseSource.reset();
}

void QuickBrowserSourceMenuViewController::toggleVisibility()
{
    const QAbstractItemModel* model = m_controller ? m_controller->model() : nullptr;
    if (!model || model->rowCount() < 1) {
        // Nothing to pick from: the full source dialog asks instead.
        m_selectDatabaseSource->set(true);
        return;
    }
    setVisible(!m_visible);
}

void QuickBrowserSourceMenuViewController::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    // The cursor is on the current source before QML shows or hides the list.
    if (m_navigation)
        m_navigation->setIndex(BrowserSourceNavigation::currentRow(m_controller));
    emit visibleChanged(visible);
}

NavigationInterface* QuickBrowserSourceMenuViewController::navigation() const
{
    return m_navigation;
}

void QuickBrowserSourceMenuViewController::onCurrentChanged(const QModelIndex& current)
{
    const QUrl url = current.isValid() ? current.data(IconUrlRole).toUrl() : QUrl();
    if (url != m_iconUrl) {
        m_iconUrl = url;
        emit iconUrlChanged(url);
    }
    setVisible(false);
}

void QuickBrowserSourceMenuViewController::onCurrentSelected()
{
    setVisible(false);
}
