#pragma once

#include "core/statetree/StateNode.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QStringList>
#include <QUrl>

class SimpleFilter;

// Tells the user whether a newer release exists: reads the update description from the server
// or from a file and publishes the outcome under "/GUI/AutoUpdate". QML drives it only through
// those properties; what it publishes cannot be changed from outside.
class veyAutoUpdater : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    explicit veyAutoUpdater(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~veyAutoUpdater() override;

    void stateChanged(Property* property) override;
    // Parses a description; false when it is malformed or names no build of this product.
    bool parseUpdateXml(const QByteArray& data);
    bool hasPendingRequest() const { return m_reply != nullptr; }

    // What the updater publishes. A latest version is taken only as dotted digits ("1.10.2"),
    // or empty; anything else is dropped.
    void setLatestVersion(const QString& version);
    void setUpdateAvailable(bool on);
    void setLatestVersionIgnored(bool on);
    void setHasIgnoredUpdates(bool on);
    // The list, and the same joined with "," for the kept text.
    void setIgnoredUpdates(const QStringList& versions);

public slots:
    void checkForUpdates(const char* xmlData);
    void checkForUpdates(const QString& path);
    void checkForUpdates(bool quiet);

private slots:
    void requestFinished(QNetworkReply* reply);
    void onError(QNetworkReply::NetworkError code);
    void onReadXMLFromFileFinished(const QByteArray& byteArray);

private:
    void evaluateVersion(const QString& version);
    bool isVersionIgnored(const QString& version) const;
    bool hasIgnoredVersions() const;
    QStringList ignoredVersions() const;
    void afterIgnoredChange();
    void cancel();
    void dropReply();
    // The updater's own writes pass the filter that refuses everyone else's.
    void writeText(const vey::refptr<Property>& property, const QString& text);
    void writeFlag(const vey::refptr<Property>& property, bool on);
    void writeBytes(const vey::refptr<Property>& property, const QByteArray& bytes);
    QString text(const vey::refptr<Property>& property) const;
    bool isOn(const vey::refptr<Property>& property) const;

    QString m_applicationId;
    QString m_displayName;
    QString m_version;
    QString m_repositoryVersion;
    QUrl m_updateServerUrl;
    QUrl m_defaultWebPage;
    QNetworkAccessManager m_network;
    QNetworkReply* m_reply = nullptr;
    vey::refptr<SimpleFilter> m_filter;

    vey::refptr<Property> m_lastChecked;
    vey::refptr<Property> m_checking;
    vey::refptr<Property> m_updateAvailable;
    vey::refptr<Property> m_cancelUpdate;
    vey::refptr<Property> m_checkForUpdates;
    vey::refptr<Property> m_checkQuiet;
    vey::refptr<Property> m_checkFile;
    vey::refptr<Property> m_download;
    vey::refptr<Property> m_webPage;
    vey::refptr<Property> m_skip;
    vey::refptr<Property> m_unskip;
    vey::refptr<Property> m_latestVersion;
    vey::refptr<Property> m_ignoredList;
    vey::refptr<Property> m_ignored;
    vey::refptr<Property> m_latestIgnored;
    vey::refptr<Property> m_hasIgnored;
    vey::refptr<Property> m_resetIgnored;
    vey::refptr<Property> m_autoCheck;
    vey::refptr<Property> m_updatesXml;
    vey::refptr<Property> m_lastError;
};
