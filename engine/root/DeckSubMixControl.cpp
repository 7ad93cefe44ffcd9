/*
 * Gives a deck's sub-mix fixed paths that lead to different places depending on the deck type. The
 * constructor creates the redirects without targets of its own choosing, and pointAt must be
 * called to aim them.
 */
#include "engine/root/DeckSubMixControl.h"

#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"

DeckSubMixControl::DeckSubMixControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex)
    : RefcountedStateNode(parent, "SubMix", stateMap), m_deckIndex(deckIndex)
{
    StateMap* map = stateMap.get();
    if (!map)
        return;
    const QByteArray node = QByteArray::fromStdString(fullPath());
    for (int c = 0; c < ChannelCount; ++c) {
        const QByteArray number = QByteArray::number(c + 1);
        m_volume[size_t(c)] = map->redirectProperty(node + "/Volume" + number);
        m_filter[size_t(c)] = map->redirectProperty(node + "/DualFilter" + number);
        m_meter[size_t(c)] = map->redirectProperty(node + "/Meter" + number);
    }
}

DeckSubMixControl::~DeckSubMixControl() = default;

void DeckSubMixControl::pointAt(int deckType)
{
    // Without a state map the constructor leaves all the arrays empty, so testing the first volume
    // stands for the rest.
    if ((deckType != 0 && deckType != 1) || !m_volume[0])
        return;
    const QByteArray deck = "/Engine/Deck" + QByteArray::number(m_deckIndex + 1);
    for (int c = 0; c < ChannelCount; ++c) {
        const QByteArray number = QByteArray::number(c + 1);
        // For deck index 1 and c = 2 the volume leads to
        // "/Engine/Deck2/Track/SubMix/Channel3/Volume/Level".
        if (deckType == 0) {
            const QByteArray channel = deck + "/Track/SubMix/Channel" + number;
            m_volume[size_t(c)]->setTarget(channel + "/Volume/Level");
            m_filter[size_t(c)]->setTarget(channel + "/DualFilter/Cutoff");
            m_meter[size_t(c)]->setTarget(channel + "/Meter/VolumeMeter");
        } else {
            // The bus number and the property name form one path element:
            // "/Engine/Deck2/Sampler/Bus3Level", with no slash before "Level".
            const QByteArray bus = deck + "/Sampler/Bus" + number;
            m_volume[size_t(c)]->setTarget(bus + "Level");
            m_filter[size_t(c)]->setTarget(bus + "Cutoff");
            m_meter[size_t(c)]->setTarget(bus + "Meter");
        }
    }
}
