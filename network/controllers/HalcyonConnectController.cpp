/*
 * Holds the connect state as two string properties and fills one of them from host arrivals and
 * departures. The text of m_mixerUuid is this class's only record of the current mixer:
 * onHostAdded writes it and onHostRemoved compares against it, so there is no separate field to
 * keep in step.
 */
#include "network/controllers/HalcyonConnectController.h"

#include "network/exchange/Host.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

#include <QStringList>

namespace {

// The network mixers a player pairs with, by their exact host names.
const QStringList NetworkMixerModels{QStringLiteral("MX-9100Zenith"), QStringLiteral("MX-9150Zenith")};

QString textOf(const vey::refptr<Property>& property)
{
    const vey::refptr<StringTranslator> text = translatorCast<StringTranslator>(property);
    return text ? text->string() : QString();
}

void setText(const vey::refptr<Property>& property, const QString& value)
{
    if (const vey::refptr<StringTranslator> text = translatorCast<StringTranslator>(property))
        text->setString(value);
}

} // namespace

HalcyonConnectController::HalcyonConnectController(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : QObject(nullptr), RefcountedStateNode(parent, "HalcyonConnect", stateMap)
{
    m_startConnectTo = createProperty("StartConnectTo", StateValue::makeEmptyString(), 0);
    m_mixerUuid = createProperty("MixerUuid", StateValue::makeEmptyString(), Observe);
}

HalcyonConnectController::~HalcyonConnectController()
{
    if (m_mixerUuid)
        m_mixerUuid->removeObserver(this);
}

void HalcyonConnectController::onHostAdded(vey::refptr<veyNetworkExchange::Host> host)
{
    if (host && NetworkMixerModels.contains(host->nameOf()))
        setText(m_mixerUuid, host->peerIdentifier().toString());
}

void HalcyonConnectController::onHostRemoved(vey::refptr<veyNetworkExchange::Host> host)
{
    // The last mixer added wins, so only its own departure may clear the text. With mixer A added
    // and then B, the text holds B: A leaving changes nothing, B leaving empties it.
    if (host && textOf(m_mixerUuid) == host->peerIdentifier().toString())
        setText(m_mixerUuid, QString());
}
