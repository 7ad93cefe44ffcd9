#pragma once

#include "library/progress/ProgressManager.h"

#include <QQuickView>

// The window shown while the player starts: "qrc:/SplashScreen.qml" over the start-up's
// progress. Presses reach the QML only once the start-up is complete, so nothing on the
// splash is triggered by a touch that was meant for the main screen.
class TesselSplashScreen : public QQuickView, public ProgressManager
{
    Q_OBJECT
    Q_PROPERTY(QString statusMsg READ statusMessage WRITE setStatusMessage NOTIFY statusMsgChanged)
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)

public:
    explicit TesselSplashScreen(QWindow* parent = nullptr);
    ~TesselSplashScreen() override;

    QString statusMessage() const { return message(); }
    void setStatusMessage(const QString& text) { setMessage(text); }
    using ProgressManager::progress;
    void setProgress(float fraction) override { ProgressManager::setProgress(fraction); }
    void setProgress(const QString& message, float fraction) { setProgressAndMessage(fraction, message); }

    // Window flags, context "GUI", import paths and "qrc:/SplashScreen.qml", shown and raised.
    void showSplash();

signals:
    void statusMsgChanged();
    void progressChanged();
    void libraryDirectoryNotReadable();

public slots:
    QString version() const;
    bool isBetaBuild() const { return false; }
    bool isInternalBuild() const { return false; }
    QString getBuildByline() const { return QString(); }
    // The way out when the start-up cannot go on: the process ends at once.
    void forceQuit();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void onProgressChanged() override { emit progressChanged(); }
    void onMessageChanged() override { emit statusMsgChanged(); }

private:
    QString m_unused;
};
