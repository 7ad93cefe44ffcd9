#pragma once

#include <QObject>
#include <QUrl>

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
