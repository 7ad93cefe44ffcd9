#include "sampler/BPCControl.h"

#include "preferences/LocationControl.h"

#include "statetree/StateValue.h"

BPCControl::BPCControl(int deckIndex, const vey::refptr<TesselTimer>&,
                       const vey::refptr<LocationControl>& locations, vey::INode* parent,
                       const vey::refptr<StateMap>& stateMap, const vey::refptr<SpeedSliderControl>&)
    : Deck(parent, "BPC", stateMap), m_deckIndex(deckIndex), m_locations(locations)
{
    createProperty("Play", StateValue::makeActionTriggerValue("Off", "On"), Keep);
    createProperty("PlayState", StateValue::makeTwoStateValue("Off", "On", false), Keep);
    createProperty("ClearDeck", StateValue::makeActionTriggerValue("Off", "On"), Keep);
    createProperty("LoadAll", StateValue::makeEmptyString(), Keep);
}

BPCControl::~BPCControl() = default;
