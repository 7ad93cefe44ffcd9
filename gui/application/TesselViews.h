#pragma once

#include "core/statetree/StateNode.h"

#include <QList>

#include <vector>

// One layout of the main screen ("Default" or "Collapsed" under "/GUI/Views"). Its display
// properties ("ShowMixer", "ShowPads", "ShowFx") become the targets of the generic
// "/GUI/Views/Show..." properties when "/GUI/Views/View" selects it.
class TesselView : public StateNode
{
public:
    TesselView(StateNode* views, const std::string& name, const vey::refptr<StateMap>& stateMap);
    ~TesselView() override;

    void createProperties(bool collapsed);
    void activate();
    void stateChanged(Property* property) override;

private:
    vey::refptr<Property> m_viewSelection;
    std::vector<vey::refptr<Property>> m_displayProperties;
};

// The node "/GUI/Views": both layouts, the selection "View" (restored from the GUI state
// file) and the generic display properties.
class TesselViews : public StateNode
{
public:
    TesselViews(StateNode* gui, const vey::refptr<StateMap>& stateMap);
    ~TesselViews() override;

    // Applies the layout the selection holds: 0 the default, 1 the collapsed one.
    void applySelectedView();
    void stateChanged(Property* property) override;

private:
    vey::refptr<TesselView> m_collapsed;
    vey::refptr<TesselView> m_default;
    vey::refptr<Property> m_view;
    vey::refptr<Property> m_showMixer;
    vey::refptr<Property> m_showPads;
    vey::refptr<Property> m_showFx;
    vey::refptr<Property> m_loopRegionDragMode;
    bool m_padsOpenedForDrag = false;
};

// One side of the screen on a device with deck layers: layer A's deck and layer B's deck,
// the layer shown ("Layer") and, while the layer B preference is off, layer A alone.
class DoubleLayeredDeck : public StateNode
{
public:
    DoubleLayeredDeck(StateNode* decks, const std::string& name, const vey::refptr<StateMap>& stateMap,
                      int layerADeck, int layerBDeck);
    ~DoubleLayeredDeck() override;

    void stateChanged(Property* property) override;

private:
    void setActiveDecks(int active, int passive);
    void updateLayer();
    void onLayerBPreferenceChanged();

    int m_layerADeck;
    int m_layerBDeck;
    vey::refptr<Property> m_decks;
    vey::refptr<Property> m_layer;
    vey::refptr<Property> m_activeDeck;
    vey::refptr<Property> m_passiveDeck;
    vey::refptr<Property> m_layerBPreference;
};

// The node "/GUI/Decks": which decks the screen shows ("Decks", "ActiveDecks",
// "PassiveDecks") and the decks of each layer, built from one layout node per screen side.
class Decks : public StateNode
{
public:
    Decks(StateNode* gui, const vey::refptr<StateMap>& stateMap);
    ~Decks() override;

    void buildLayout();
    void stateChanged(Property* property) override;

private:
    void addLayout(StateNode* layout);
    void updateDeckCount();

    vey::refptr<Property> m_decks;
    vey::refptr<Property> m_activeDecks;
    vey::refptr<Property> m_passiveDecks;
    vey::refptr<Property> m_layerADecks;
    vey::refptr<Property> m_layerBDecks;
    QList<vey::refptr<Property>> m_deckSources;
    QList<vey::refptr<Property>> m_activeSources;
    QList<vey::refptr<Property>> m_passiveSources;
    std::vector<vey::refptr<StateNode>> m_layouts;
};
