/*
 * Publishes the analytics identity as state properties and posts hits written to "Post" to a
 * configured endpoint. A hit goes out only while analytics is enabled and the endpoint URL is
 * valid; when too many are in flight it goes to the pending list instead. Each request carries its
 * body along, so that the finished handler can put a failed hit on that list. The in-flight count
 * links the two halves: post raises it and networkRequestFinished lowers it.
 */
#include "network/controllers/GoogleAnalyticsController.h"

#include "core/statetree/SimpleFilter.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QUrlQuery>
#include <QUuid>

QString maskedAnalyticsHit(const QString& body)
{
    QString masked = body;
    // "v=1&tid=abc&cid=2" becomes "v=1&tid=***&cid=2". The group matches the start or an "&", so a
    // key merely ending in "tid" is left alone, and \1 puts the separator back.
    masked.replace(QRegularExpression(QStringLiteral("(^|&)tid=[^&]*")), QStringLiteral("\\1tid=***"));
    return masked;
}

GoogleAnalyticsController::GoogleAnalyticsController(vey::INode* parent,
                                                     const vey::refptr<StateMap>& stateMap,
                                                     const QString& userAgent)
    : QObject(nullptr), RefcountedStateNode(parent, "Analytics", stateMap), m_userAgent(userAgent)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Analytics"));
    // The id is created once and then kept, so the client stays the same across restarts.
    if (!settings.contains(QStringLiteral("Uuid")))
        settings.setValue(QStringLiteral("Uuid"), QUuid::createUuid());
    const QCoreApplication* app = QCoreApplication::instance();
    // The arguments fill the markers from the lowest number up, so the second one lands in %3:
    // "12" and "b" give "12-b". With both properties missing, "-" remains.
    const QString version = QStringLiteral("%1-%3").arg(
        app ? app->property("VersionRevision").toString() : QString(),
        app ? app->property("GoogleAnalytivsVersionSuffix").toString() : QString());
    // QUuid's text form has braces around it; only the bare id is published.
    const QString clientId = settings.value(QStringLiteral("Uuid"))
                                 .toString()
                                 .remove(QRegularExpression(QStringLiteral("\\{|\\}")));
    // The token was a built-in value: a setting now, with the built-in value as its default.
    const QString token = settings
                              .value(QStringLiteral("Token"),
                                     app ? app->property("GoogleAnalyticsToken").toString() : QString())
                              .toString();
    // No address is built in: without a configured endpoint no hit leaves the device.
    const QString endpoint = settings.value(QStringLiteral("Endpoint")).toString().trimmed();
    // Left unset, the URL is invalid, which is what post tests for. Any path in the configured
    // endpoint is replaced.
    if (!endpoint.isEmpty()) {
        m_collectUrl = QUrl(endpoint);
        m_collectUrl.setPath(QStringLiteral("/collect"));
    }

    m_filter = vey::makeRefcounted<SimpleFilter>(false);
    m_appVersion = createProperty("AppVersion", StateValue::makeString(version), ForceDefault);
    m_appVersion->addFilter(m_filter.get());
    m_uuid = createProperty("Uuid", StateValue::makeString(clientId), ForceDefault);
    m_uuid->addFilter(m_filter.get());
    // Decided before "Enabled" is created below, because that property takes its initial state
    // from this flag.
    if (token.isEmpty()) {
        m_analyticsEnabled = false;
        qCWarning(lcAnalytics) << "Disabling GoogleAnalytics because token is empty";
    }
    m_token = createProperty("Token", StateValue::makeString(token), 0);
    m_token->addFilter(m_filter.get());
    m_optIn = createProperty("OptIn", StateValue::makeTwoStateValue("Off", "On", false), Observe);
    m_enabled = createProperty("Enabled",
                               m_analyticsEnabled ? StateValue::makeTwoStateValueOn("Off", "On")
                                                  : StateValue::makeTwoStateValue("Off", "On", false),
                               Observe);
    m_userAgentString = createProperty("UserAgentString", StateValue::makeString(m_userAgent), ForceDefault);
    m_userAgentString->addFilter(m_filter.get());
    m_post = createProperty("Post", StateValue::makeEmptyString(), Observe | ForceDefault);

    // As a child of the controller, the manager is deleted together with it.
    m_network = new QNetworkAccessManager(this);
    QObject::connect(m_network, &QNetworkAccessManager::finished, this,
                     &GoogleAnalyticsController::networkRequestFinished);
    settings.endGroup();
}

GoogleAnalyticsController::~GoogleAnalyticsController() = default;

void GoogleAnalyticsController::stateChanged(Property* property)
{
    if (property == m_post.get()) {
        const QString body = StateValue::stringText(property->currentValue());
        if (!body.isEmpty())
            post(body);
    } else if (property == m_enabled.get()) {
        const auto enabled = translatorCast<TwoStateTranslator>(m_enabled);
        // A write that leaves the state as it was stores nothing in the settings.
        if (!enabled || enabled->state() == m_analyticsEnabled)
            return;
        m_analyticsEnabled = enabled->state();
        QSettings settings;
        settings.beginGroup(QStringLiteral("Analytics"));
        settings.setValue(QStringLiteral("Enabled"), m_analyticsEnabled);
    }
}

void GoogleAnalyticsController::post(const QString& body)
{
    if (!m_analyticsEnabled) {
        qCWarning(lcAnalytics).noquote()
            << "Analytics disabled" << maskedAnalyticsHit(body) << "will not be send.";
        return;
    }
    if (!m_collectUrl.isValid()) {
        qCWarning(lcAnalytics).noquote()
            << "No analytics endpoint:" << maskedAnalyticsHit(body) << "will not be send.";
        return;
    }
    if (m_hitsInFlight > kMaxInFlight) {
        // Once the list is full, further hits are dropped without a log entry.
        if (m_pendingHits.size() < kMaxPending)
            m_pendingHits.append(body);
        return;
    }
    QNetworkRequest request(m_collectUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    // Owned by the controller too, so a hit still in flight when it goes is not lost memory.
    auto* carrier = new QObject(this);
    carrier->setProperty("Data", body);
    request.setOriginatingObject(carrier);
    if (m_network->post(request, body.toUtf8()))
        qCInfo(lcAnalytics).noquote() << "Posting data:" << maskedAnalyticsHit(body);
    ++m_hitsInFlight;
}

void GoogleAnalyticsController::networkRequestFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    // Null when the carrier has already been deleted, hence the tests before each use.
    QObject* carrier = reply->request().originatingObject();
    if (reply->error() != QNetworkReply::NoError) {
        if (lcAnalytics().isWarningEnabled())
            qCWarning(lcAnalytics).noquote()
                << "Network request finished with error:"
                << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        // Put back to be posted again; nothing here posts the list yet.
        if (carrier)
            m_pendingHits.append(carrier->property("Data").toString());
    } else {
        qCInfo(lcAnalytics) << "Network request finished.";
    }
    // Lowered after success and failure alike; otherwise failed hits would use up the in-flight
    // allowance for good.
    --m_hitsInFlight;
    if (carrier)
        carrier->deleteLater();
    reply->disconnect();
    // The reply is still being handled by the manager's signal at this point, so its deletion is
    // left to the event loop.
    reply->deleteLater();
}
