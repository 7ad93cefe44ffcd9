#pragma once

#include <QMap>
#include <QObject>
#include <QQuickView>
#include <QRect>
#include <QVariant>
#include <QVector>

class QQmlImageProviderBase;

// What QML reads and writes of the application settings; each call opens the settings anew.
class TesselSettings : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    QVariant getValue(const QString& key, const QVariant& defaultValue) const;
    QVariant getValue(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
};

// The device's one full-screen window: full screen in and out with the previous state kept,
// the saved window state, centring, fixed size, the Power key closing the application, the
// last normal geometry for the settings, and the image providers by name.
class TesselQuickView : public QQuickView
{
    Q_OBJECT
    Q_PROPERTY(bool isFullScreen READ isFullScreen NOTIFY isFullScreenChanged)
    Q_PROPERTY(QSize minimumSize READ minimumSize WRITE setMinimumSize)
    Q_PROPERTY(QSize maximumSize READ maximumSize WRITE setMaximumSize)

public:
    struct GeometryRecord
    {
        QRect geometry;
        Qt::WindowStates state;
    };

    explicit TesselQuickView(QWindow* parent = nullptr);
    ~TesselQuickView() override;

    bool isFullScreen() const { return windowStates().testFlag(Qt::WindowFullScreen); }
    TesselSettings* settings() const { return m_settings; }
    const QVector<GeometryRecord>& geometryHistory() const { return m_history; }
    // The newest normal-window geometry (the window's own when none was recorded).
    QRect lastNormalGeometry() const;
    // An entry whose name is present keeps its first provider.
    void addImageProvider(const QString& name, QQmlImageProviderBase* provider);
    const QMap<QString, QQmlImageProviderBase*>& imageProviders() const { return m_imageProviders; }

    // The top-left corner that centres a window in the available area.
    static QPoint centredPosition(const QRect& available, const QRect& window);

signals:
    void isFullScreenChanged();

public slots:
    void centerWidget();
    void toggleFullScreenMode(bool on);
    void setFixedSize(const QSize& size);

protected slots:
    void setupWindowState();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onWindowStateChanged(Qt::WindowState newState);
    bool recordsGeometry() const;

    QVector<GeometryRecord> m_history;
    TesselSettings* m_settings;
    QMap<QString, QQmlImageProviderBase*> m_imageProviders;
    Qt::WindowStates m_savedState;
    Qt::WindowStates m_lastState;
};
