/*
 * Sets up the preference properties of a player or a console and carries the profile colours over
 * to the decks. The constructor decides once, from the configuration, which of two colour layouts
 * it fills; the pointers of the other stay null. On a player the chosen player number selects a
 * pair of colours for decks 1 and 2, on a console each of four decks has a colour of its own.
 * Later changes arrive through stateChanged, which also passes the core dump choice on to the
 * kernel.
 */
#include "engine/preferences/EmbeddedPreferencesControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/preferences/PreferenceValues.h"

#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/ConfigAccessors.h"

#include <QDebug>

#include <sys/prctl.h>

using namespace prefvalues;

namespace {

const QStringList Brightness{"Low", "Mid", "High", "Max"};

// Player 2 with layer "B" gives a path ending in PlayerColor2B; a console passes an empty layer
// and gets PlayerColor2.
QByteArray profileColourPath(int player, const char* layer)
{
    return "/Client/Preferences/Profile/Application/PlayerColor" + QByteArray::number(player) + layer;
}

QByteArray deckColourPath(int deck)
{
    return "/Engine/Deck" + QByteArray::number(deck) + "/Color";
}

} // namespace

EmbeddedPreferencesControl::EmbeddedPreferencesControl(vey::INode* parent,
                                                       const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, std::string(), stateMap)
{
    StateMap* map = stateMap.get();
    // Without a state map no property is made here. m_playerSelection then stays null, and
    // stateChanged returns on that.
    if (!map)
        return;
    const ConfigMap config(map);
    m_player = configPlayer(config);

    m_own.push_back(createProperty("ScreenBrightnessPluggedIn", list(Brightness, 3), Keep));
    if (configHasBattery(config))
        m_own.push_back(createProperty("ScreenBrightnessBattery", list(Brightness, 0), Keep));
    m_own.push_back(createProperty("LayerB", twoState("Off", "On", true), Keep));
    // The decks are made later by the engine; looking them up now makes the properties they
    // will fill.
    if (m_player) {
        for (int player = 1; player <= 4; ++player) {
            for (int layer = 0; layer < 2; ++layer) {
                // Row 0 is player 1. Column 0 is layer A, whose colour goes to deck 1, and column
                // 1 is layer B for deck 2.
                m_playerColours[player - 1][layer] =
                    map->findProperty(profileColourPath(player, layer ? "B" : "A"));
                m_playerColours[player - 1][layer]->addObserver(this);
            }
        }
        for (int deck = 1; deck <= 2; ++deck)
            m_deckColours[deck - 1] = map->findProperty(deckColourPath(deck));
        const char* const jog[2] = {"PlayerJogColorA", "PlayerJogColorB"};
        for (int deck = 0; deck < 2; ++deck) {
            // PlayerJogColorA leads to the colour of deck 1 and PlayerJogColorB to that of deck 2,
            // so no second copy has to be kept in step.
            m_jogColours[deck] = map->redirectProperty(propertyPath(jog[deck]));
            m_jogColours[deck]->setTarget(deckColourPath(deck + 1));
        }
    } else {
        for (int deck = 1; deck <= 4; ++deck) {
            m_consoleColours[deck - 1] = map->findProperty(profileColourPath(deck, ""));
            m_consoleColours[deck - 1]->addObserver(this);
            m_deckColours[deck - 1] = map->findProperty(deckColourPath(deck));
        }
        // The texts are those the screen knows as its layer view modes.
        m_own.push_back(createProperty("LayerViewMode", list(prefvalues::layerViewModes(), 0), 0));
    }
    m_playerSelection = createProperty("Player", list({"1", "2", "3", "4"}, 0), Keep | Observe);
    m_own.push_back(m_playerSelection);
    m_coreDump = createProperty("CoreDumpEnabled", twoState("Off", "On", false), Keep | Observe);
    m_own.push_back(m_coreDump);
    // The process follows the stored choice from the start, not only from the first change.
    prctl(PR_SET_DUMPABLE, deckprops::isOn(m_coreDump.get()) ? 1 : 0, 0, 0, 0);
    m_own.push_back(createProperty("RecordAndPlayEnabled", twoState("Off", "On", false), Keep));
    createProperty("ShowPlatterUserAction", twoState("Off", "On", false), Keep);
}

EmbeddedPreferencesControl::~EmbeddedPreferencesControl()
{
    // Observers are registered as plain pointers to this object, so each one has to be taken back
    // here. The layout that was not built holds only null entries.
    for (auto& colours : m_playerColours)
        for (const vey::refptr<Property>& colour : colours)
            if (colour)
                colour->removeObserver(this);
    for (const vey::refptr<Property>& colour : m_consoleColours)
        if (colour)
            colour->removeObserver(this);
}

void EmbeddedPreferencesControl::stateChanged(Property* property)
{
    if (!property || deckprops::isBookkeepingChange(property))
        return;
    if (property == m_coreDump.get()) {
        const bool enabled = deckprops::isOn(property);
        qDebug() << "Core Dump" << (enabled ? "enabled" : "disabled");
        prctl(PR_SET_DUMPABLE, enabled ? 1 : 0, 0, 0, 0);
        return;
    }
    if (!m_playerSelection)
        return;
    const int selected = deckprops::selectedIndex(m_playerSelection.get());
    // Index 0 is player 1. It is stored before the two layouts part, so selectedPlayer() follows
    // the choice on a console as well.
    m_selectedPlayer.store(selected);
    if (m_player) {
        if (selected < 0 || selected > 3)
            return;
        // A new selection writes both decks, a colour change only the deck it belongs to. With
        // index 1 selected, PlayerColor2A goes to deck 1 and PlayerColor2B to deck 2, while an
        // edit of PlayerColor3A has no effect until player 3 is chosen.
        const bool selection = property == m_playerSelection.get();
        for (int layer = 0; layer < 2; ++layer) {
            Property* colour = m_playerColours[selected][layer].get();
            Property* deck = m_deckColours[layer].get();
            if (!colour || !deck || (!selection && property != colour))
                continue;
            const QColor wanted = deckprops::color(colour);
            if (wanted.isValid() && deckprops::color(deck) != wanted)
                deckprops::setColor(deck, wanted);
        }
        return;
    }
    for (int deck = 0; deck < 4; ++deck)
        if (property == m_consoleColours[deck].get() && m_deckColours[deck] &&
            deckprops::color(property).isValid())
            deckprops::setColor(m_deckColours[deck].get(), deckprops::color(property));
}
