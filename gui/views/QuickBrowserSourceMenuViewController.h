#pragma once

#include "gui/observers/PropertyObserver.h"

#include "translators/TwoStateTranslator.h"

#include <QObject>
#include <QUrl>

class StateMapPropertyNavigation;

namespace BrowserSource {
class ControllerInterface;
} // namespace BrowserSource

// A bounded cursor with an "enter" event, shared by QML and the state tree.
class NavigationInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)

public:
    using QObject::QObject;

    virtual int index() const = 0;
    virtual void setIndex(int index) = 0;
    virtual int minimumIndex() const = 0;
    virtual void setMinimumIndex(int minimum) = 0;
    virtual int maximumIndex() const = 0;
    virtual void setMaximumIndex(int maximum) = 0;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void previous() = 0;
    virtual void next() = 0;

signals:
    void indexChanged(int index);
    void minimumIndexChanged(int index);
    void maximumIndexChanged(int index);
    void rangeChanged(int minimumIndex, int maximumIndex);
    void enter();
};

// The small pop-up that picks the browser's source, with the current source's icon.
class QuickBrowserSourceMenuViewControllerInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl iconUrl READ iconUrl NOTIFY iconUrlChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)

public:
    using QObject::QObject;

    Q_INVOKABLE virtual void toggleVisibility() = 0;
    virtual QUrl iconUrl() const = 0;
    virtual bool visible() const = 0;
    virtual void setVisible(bool visible) = 0;
    Q_INVOKABLE virtual NavigationInterface* navigation() const = 0;

signals:
    void iconUrlChanged(const QUrl& url);
    void visibleChanged(bool visible);
};

// Opens over the browser sources when there are any (otherwise it asks for the full source
// dialog through "/GUI/SelectDatabaseSource"), shows the current source's icon and closes when a
// source becomes current or is chosen. Each time it opens or closes, the navigation's cursor is
// put on the current source.
class QuickBrowserSourceMenuViewController : public QuickBrowserSourceMenuViewControllerInterface
{
    Q_OBJECT

public:
    // The role of a source's icon in the browser-source model.
    static constexpr int IconUrlRole = Qt::UserRole + 4;

    // The controller and the navigation are not owned and must outlive the menu. Throws when
    // one of the two properties is missing or not a two-state one.
    QuickBrowserSourceMenuViewController(BrowserSource::ControllerInterface* controller,
                                         const vey::refptr<Property>& selectDatabaseSource,
                                         const vey::refptr<Property>& toggle,
                                         StateMapPropertyNavigation* navigation, QObject* parent = nullptr);
    ~QuickBrowserSourceMenuViewController() override;

    void toggleVisibility() override;
    QUrl iconUrl() const override { return m_iconUrl; }
    bool visible() const override { return m_visible; }
    void setVisible(bool visible) override;
    NavigationInterface* navigation() const override;

    void onCurrentChanged(const QModelIndex& current);
    void onCurrentSelected();

private:
    using Setter = PropertySet<TwoStateTranslator, bool, &TwoStateTranslator::toggle>;
    using Observer = PropertyObserver<TwoStateTranslator, bool, &TwoStateTranslator::state>;

    QUrl m_iconUrl;
    bool m_visible = false;
    BrowserSource::ControllerInterface* m_controller;
    vey::refptr<Setter> m_selectDatabaseSource;
    vey::refptr<Setter> m_toggleSetter;
    vey::refptr<Observer> m_toggleObserver;
    StateMapPropertyNavigation* m_navigation;
};
