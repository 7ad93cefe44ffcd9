#pragma once

#include "core/statetree/StateNode.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class SimpleFilter;

// The node "/Client/Analytics": publishes what a usage hit needs (a client id kept in the
// settings, the version, the token and the user agent) and posts each hit the GUI writes into
// "Post", unchanged, to the collection endpoint. Nothing is sent while "Enabled" is off or
// without a token; past 20 hits in flight new ones wait in a list of at most 100.
class GoogleAnalyticsController : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr int kMaxInFlight = 20;
    static constexpr int kMaxPending = 100;

    // The user agent is the device's own text. The endpoint, the token and the client id come
    // from the settings group "Analytics" ("Endpoint", "Token", "Uuid"); the endpoint has no
    // default (nothing is posted without one), the token defaults to the application property
    // "GoogleAnalyticsToken".
    GoogleAnalyticsController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                              const QString& userAgent);
    ~GoogleAnalyticsController() override;

    void stateChanged(Property* property) override;

    QUrl collectUrl() const { return m_collectUrl; }
    const QStringList& pendingHits() const { return m_pendingHits; }
    int hitsInFlight() const { return m_hitsInFlight; }

public slots:
    void networkRequestFinished(QNetworkReply* reply);

private:
    void post(const QString& body);

    vey::refptr<SimpleFilter> m_filter;
    vey::refptr<Property> m_appVersion;
    vey::refptr<Property> m_uuid;
    vey::refptr<Property> m_token;
    vey::refptr<Property> m_optIn;
    vey::refptr<Property> m_enabled;
    vey::refptr<Property> m_userAgentString;
    vey::refptr<Property> m_post;
    QString m_userAgent;
    QUrl m_collectUrl;
    QStringList m_pendingHits;
    int m_hitsInFlight = 0;
    QNetworkAccessManager* m_network = nullptr;
    bool m_analyticsEnabled = true;
};

// The hit body with the token's value hidden, for the log.
QString maskedAnalyticsHit(const QString& body);
