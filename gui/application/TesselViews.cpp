/*
 * Keeps a set of display switches for each of two views, and the lists that say which decks are
 * present, active and passive. Generic paths such as "/GUI/Views/ShowPads" are redirects, aimed at
 * the selected view's own property. On the deck side, each layout node publishes its deck list and
 * its active and passive deck; Decks observes these, gathers them into overall lists and passes
 * the deck count to the engine. Changes travel by observer calls, so a layer switch reaches the
 * gathered lists without a direct call. The lists of Decks stay empty until buildLayout has run.
 */
#include "gui/application/TesselViews.h"

#include "gui/observers/StringListWriters.h"

#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/ConfigAccessors.h"

namespace {

// The TesselViews constructor spells out the same three names for its generic redirects, so a
// change here has to be made there too.
const char* const DisplayProperties[] = {"ShowMixer", "ShowPads", "ShowFx"};
const QString LayerA = QStringLiteral("A");
const QString LayerB = QStringLiteral("B");

// A property that is missing or has no two-state translator reads as off, so callers need no check
// of their own.
bool isOn(const vey::refptr<Property>& property)
{
    const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property);
    return flag && flag->state();
}

// Does nothing when the property has no two-state translator.
void setOn(const vey::refptr<Property>& property, bool on)
{
    if (const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property))
        flag->toggle(on);
}

} // namespace

TesselView::TesselView(StateNode* views, const std::string& name, const vey::refptr<StateMap>& stateMap)
    : StateNode(views, name, stateMap, AddToParent)
{
    // TesselViews makes its two views before it creates "View", so this lookup runs ahead of that
    // property's creation.
    m_viewSelection = stateMap->findProperty("/GUI/Views/View");
    m_viewSelection->addObserver(this);
}

TesselView::~TesselView()
{
    if (m_viewSelection)
        m_viewSelection->removeObserver(this);
}

void TesselView::createProperties(bool collapsed)
{
    for (const char* name : DisplayProperties) {
        vey::refptr<Property> property =
            createProperty(name, StateValue::makeTwoStateValue("Visible", "Invisible", false), Keep);
        // The collapsed layout has no room for the mixer and the pads.
        if (collapsed && std::string(name) != "ShowFx") {
            if (const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property))
                flag->setEditable(false);
        }
        m_displayProperties.push_back(property);
    }
}

// Aims the generic display paths at this view's properties. Nothing has to be undone for the view
// that was active before, because the same redirects are simply given a new target.
// createProperties must have run, or the loop has nothing to redirect.
void TesselView::activate()
{
    const vey::refptr<StateMap>& map = stateMap();
    if (!map)
        return;
    // The slashes on both sides make the match a whole path step. For the view "Default",
    // "/GUI/Views/Default/ShowPads" loses that step and becomes the generic "/GUI/Views/ShowPads".
    const QString segment = QStringLiteral("/%1/").arg(QString::fromStdString(name()));
    for (const vey::refptr<Property>& property : m_displayProperties) {
        const QString target = property->path();
        QString generic = target;
        generic.replace(generic.indexOf(segment), segment.size(), QStringLiteral("/"));
        map->redirectProperty(generic)->setTarget(target);
    }
}

void TesselView::stateChanged(Property* property)
{
    if (property != m_viewSelection.get())
        return;
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_viewSelection);
    // Both views observe the selection; the one whose node name equals the chosen entry acts, and
    // the other ignores the change.
    if (list && list->string() == QString::fromStdString(name()))
        activate();
}

TesselViews::TesselViews(StateNode* gui, const vey::refptr<StateMap>& stateMap)
    : StateNode(gui, "Views", stateMap, AddToParent)
{
    m_collapsed = vey::makeRefcounted<TesselView>(this, "Collapsed", stateMap);
    m_collapsed->createProperties(true);
    m_default = vey::makeRefcounted<TesselView>(this, "Default", stateMap);
    m_default->createProperties(false);
    // The entries must match the names of the two view nodes, since each view compares the chosen
    // text with its own name. Their order matters as well: applySelectedView takes index 0 for
    // Default and 1 for Collapsed.
    m_view = createProperty("View",
                            StateValue::fromQStringListWithIndex(
                                0, 0, {QStringLiteral("Default"), QStringLiteral("Collapsed")}, true),
                            Observe | Keep);
    // Sets the redirects for the selection the property starts with; later changes are handled by
    // the views themselves.
    applySelectedView();
    m_loopRegionDragMode = stateMap->findProperty("/GUI/LoopRegionDragMode");
    m_loopRegionDragMode->addObserver(this);
    m_showMixer = stateMap->redirectProperty(QStringLiteral("/GUI/Views/ShowMixer"));
    m_showPads = stateMap->redirectProperty(QStringLiteral("/GUI/Views/ShowPads"));
    m_showFx = stateMap->redirectProperty(QStringLiteral("/GUI/Views/ShowFx"));
}

TesselViews::~TesselViews()
{
    if (m_loopRegionDragMode)
        m_loopRegionDragMode->removeObserver(this);
}

void TesselViews::applySelectedView()
{
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_view);
    // Without a string list the index is -1, which matches neither view and leaves the redirects
    // as they are.
    const int index = list ? list->currentIndex() : -1;
    if (index == 0)
        m_default->activate();
    else if (index == 1)
        m_collapsed->activate();
}

void TesselViews::stateChanged(Property* property)
{
    // A change of "View" also ends here, since the views follow it on their own. The pads are
    // reached through the redirect, so the switch that is read and set is that of the view
    // selected at the moment.
    if (property != m_loopRegionDragMode.get() || !m_showPads ||
        !translatorCast<TwoStateTranslator>(m_showPads))
        return;
    // Dragging a loop region needs the pads; they close again only when the drag opened them.
    if (isOn(m_loopRegionDragMode)) {
        if (isOn(m_showPads))
            return;
        m_padsOpenedForDrag = true;
        setOn(m_showPads, true);
    } else if (isOn(m_showPads) && m_padsOpenedForDrag) {
        m_padsOpenedForDrag = false;
        setOn(m_showPads, false);
    }
}

DoubleLayeredDeck::DoubleLayeredDeck(StateNode* decks, const std::string& name,
                                     const vey::refptr<StateMap>& stateMap, int layerADeck, int layerBDeck)
    : StateNode(decks, name, stateMap, AddToParent), m_layerADeck(layerADeck), m_layerBDeck(layerBDeck)
{
    const QString a = QString::number(layerADeck);
    const QString b = QString::number(layerBDeck);
    // The deck numbers are kept as text. With four decks in two layers, the first layout gets "1"
    // and "3" and starts with 1 active and 3 passive.
    m_decks = createProperty("Decks", StateValue::fromQStringList({a, b}), 0);
    m_layer = createProperty("Layer", StateValue::fromQStringList({LayerA, LayerB}), Observe);
    m_activeDeck = createProperty("ActiveDeck", StateValue::makeString(a), 0);
    m_passiveDeck = createProperty("PassiveDeck", StateValue::makeString(b), 0);
    m_layerBPreference = stateMap->findProperty("/Client/Preferences/LayerB");
    m_layerBPreference->addObserver(this);
}

DoubleLayeredDeck::~DoubleLayeredDeck()
{
    if (m_layerBPreference)
        m_layerBPreference->removeObserver(this);
}

void DoubleLayeredDeck::stateChanged(Property* property)
{
    if (m_layer && property == m_layer.get())
        updateLayer();
    else if (m_layerBPreference && property == m_layerBPreference.get())
        onLayerBPreferenceChanged();
}

// The two values are written one after the other, so both name the same deck in between: a switch
// from 1 and 3 to 3 and 1 passes through 3 and 3. Decks observes both properties and refills its
// lists from them.
void DoubleLayeredDeck::setActiveDecks(int active, int passive)
{
    if (const vey::refptr<Translator> text = m_activeDeck->translator())
        text->setStringValue(QString::number(active));
    if (const vey::refptr<Translator> text = m_passiveDeck->translator())
        text->setStringValue(QString::number(passive));
}

void DoubleLayeredDeck::updateLayer()
{
    const vey::refptr<StringListTranslator> layer = translatorCast<StringListTranslator>(m_layer);
    if (!layer)
        return;
    const QString name = layer->string();
    if (name == LayerA) {
        setActiveDecks(m_layerADeck, m_layerBDeck);
    } else if (name == LayerB) {
        // Layer B counts only while the preference allows it. Otherwise the choice goes back to
        // the default entry, which is itself a change of the observed "Layer"; the index
        // comparison prevents a reset when the default is already chosen.
        if (isOn(m_layerBPreference))
            setActiveDecks(m_layerBDeck, m_layerADeck);
        else if (layer->currentIndex() != layer->defaultIndex())
            layer->setCurrentIndex(layer->defaultIndex());
    }
}

void DoubleLayeredDeck::onLayerBPreferenceChanged()
{
    const vey::refptr<StringListTranslator> decks = translatorCast<StringListTranslator>(m_decks);
    const vey::refptr<StringListTranslator> layer = translatorCast<StringListTranslator>(m_layer);
    const QString a = QString::number(m_layerADeck);
    if (isOn(m_layerBPreference)) {
        // Offers the second deck and layer B again. The active and passive decks are not written
        // here; that is left to updateLayer when the layer changes.
        if (decks)
            decks->setEntries({a, QString::number(m_layerBDeck)});
        if (layer)
            layer->setEntries({LayerA, LayerB});
        return;
    }
    // Without layer B its decks stop playing.
    const vey::refptr<StateMap>& map = stateMap();
    const QByteArray unload = QStringLiteral("/Engine/Deck%1/Unload").arg(m_layerBDeck).toUtf8();
    // Asking hasProperty first means nothing is written when the engine has no such deck. For a
    // layout of decks 1 and 3 the path is "/Engine/Deck3/Unload".
    if (map && map->hasProperty(unload))
        setOn(map->findProperty(unload), true);
    // Decks observes this list, so shortening it also refills the overall deck list and sets the
    // engine's deck count anew.
    if (decks)
        decks->setEntries({a});
    if (layer)
        layer->setEntries({LayerA});
}

Decks::Decks(StateNode* gui, const vey::refptr<StateMap>& stateMap)
    : StateNode(gui, "Decks", stateMap, AddToParent)
{
    m_decks = createProperty("Decks", StateValue::fromQStringList({}), 0);
    m_activeDecks = createProperty("ActiveDecks", StateValue::fromQStringList({}), 0);
    m_passiveDecks = createProperty("PassiveDecks", StateValue::fromQStringList({}), 0);
    m_layerADecks = createProperty("LayerADecks", StateValue::fromQStringList({}), 0);
    m_layerBDecks = createProperty("LayerBDecks", StateValue::fromQStringList({}), 0);
}

Decks::~Decks()
{
    // Matches the addObserver calls in addLayout, the one place that fills these three lists.
    for (const QList<vey::refptr<Property>>* sources : {&m_deckSources, &m_activeSources, &m_passiveSources})
        for (const vey::refptr<Property>& source : *sources)
            source->removeObserver(this);
}

// Makes the layout nodes from the configured deck count and then fills the overall lists. It is
// meant for a single call: a second one would add to the layouts and sources, as nothing clears
// them.
void Decks::buildLayout()
{
    const vey::refptr<StateMap>& map = stateMap();
    const int count = int(configNumberOfDecks(map));
    const bool layered = configHasDeckLayers(map);
    QStringList layerA;
    QStringList layerB;
    if (layered) {
        // Layer B holds the upper half of the deck numbers. With four decks, half is 2, so
        // DeckLeft pairs 1 with 3 and DeckRight pairs 2 with 4; with two decks a single "Deck"
        // pairs 1 with 2.
        const int half = count / 2;
        for (int i = 1; i <= half; ++i) {
            const std::string name = count <= 2 ? "Deck" : (i % 2 ? "DeckLeft" : "DeckRight");
            const QString a = QString::number(i);
            const QString b = QString::number(i + half);
            vey::refptr<StateNode> layout =
                vey::makeRefcounted<DoubleLayeredDeck>(this, name, map, i, i + half);
            addLayout(layout.get());
            m_layouts.push_back(layout);
            layerA << a;
            layerB << b;
        }
    } else {
        for (int i = 1; i <= count; ++i) {
            const std::string name = count == 1 ? "Deck" : (i % 2 ? "DeckLeft" : "DeckRight");
            // A plain node gets the same property names as a DoubleLayeredDeck, so addLayout and
            // readers of the tree can treat both kinds alike. Its layer is fixed to "A" and its
            // passive deck is empty text.
            vey::refptr<StateNode> layout = vey::makeRefcounted<StateNode>(this, name, map, AddToParent);
            const QString deck = QString::number(i);
            layout->createProperty("Decks", StateValue::fromQStringList({deck}), 0);
            layout->createProperty("Layer", StateValue::fromQStringList({QStringLiteral("A")}), 0);
            layout->createProperty("ActiveDeck", StateValue::makeString(deck), 0);
            layout->createProperty("PassiveDeck", StateValue::makeString(QString()), 0);
            addLayout(layout.get());
            m_layouts.push_back(layout);
            layerA << deck;
        }
    }
    if (const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_layerADecks))
        list->setEntries(layerA);
    if (const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_layerBDecks))
        list->setEntries(layerB);
    // The sources got their first values before they were observed, so the lists are filled by
    // hand here. The deck list comes before updateDeckCount, which counts its entries.
    fillStringListFromProperties(m_deckSources, m_decks);
    updateDeckCount();
    fillStringListFromProperties(m_activeSources, m_activeDecks);
    fillStringListFromProperties(m_passiveSources, m_passiveDecks);
}

// Expects the layout to have its "Decks", "ActiveDeck" and "PassiveDeck" already. Each call
// appends one property to each source list, so the same position in all three belongs to the same
// layout.
void Decks::addLayout(StateNode* layout)
{
    const vey::refptr<StateMap>& map = stateMap();
    const QByteArray base = layout->propertyPath("");
    for (auto [name, sources] :
         {std::pair{"/Decks", &m_deckSources}, std::pair{"/ActiveDeck", &m_activeSources},
          std::pair{"/PassiveDeck", &m_passiveSources}}) {
        vey::refptr<Property> property = map->findProperty(base + name);
        sources->append(property);
        property->addObserver(this);
    }
}

void Decks::updateDeckCount()
{
    const vey::refptr<StateMap>& map = stateMap();
    // Without an engine count in the tree there is nothing to update.
    if (!map || !map->hasProperty(QByteArray("/Engine/DeckCount")))
        return;
    const vey::refptr<IntegerTranslator> count =
        translatorCast<IntegerTranslator>(map->findProperty("/Engine/DeckCount"));
    const vey::refptr<StringListTranslator> decks = translatorCast<StringListTranslator>(m_decks);
    if (count && decks)
        count->setUnnormalized(decks->numEntries());
}

void Decks::stateChanged(Property* property)
{
    const auto has = [property](const QList<vey::refptr<Property>>& list) {
        for (const vey::refptr<Property>& p : list)
            if (p.get() == property)
                return true;
        return false;
    };
    // A change in one layout refills the whole matching list from all its sources. Only a changed
    // deck list touches the engine's count; swapping layers alters the active and passive decks
    // and leaves the count alone.
    if (has(m_deckSources)) {
        fillStringListFromProperties(m_deckSources, m_decks);
        updateDeckCount();
    } else if (has(m_activeSources)) {
        fillStringListFromProperties(m_activeSources, m_activeDecks);
    } else if (has(m_passiveSources)) {
        fillStringListFromProperties(m_passiveSources, m_passiveDecks);
    }
}
