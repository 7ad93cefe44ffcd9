#pragma once

#include "engine/deck/modifiers/LoopRegion.h"
#include "core/statetree/StateNode.h"

#include <array>
#include <vector>

class ChannelDspTypeWatcher;
class LoopControl;
class TrackDeck;

// The twelve auto-loop size buttons of a deck (1/32 to 64 beats), the default size, enable and
// halve/double, kept in step with the loop that the deck plays. Its node has no name, so its
// properties sit on the node of the deck's loop control.
class AutoLoopControl : public RefcountedStateNode
{
public:
    static constexpr int SizeCount = 12;
    static constexpr int DefaultSizeIndex = 7; // "4"

    AutoLoopControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                    const vey::refptr<TrackDeck>& trackDeck, LoopControl* loopControl);
    ~AutoLoopControl() override;

    void stateChanged(Property* property) override;

    void applyLoopLength(bool on);
    // The loop the deck plays (its `active` flag: the loop is on) lights the matching size.
    void onLoopChanged(const veyDj::LoopRegion& loop);
    // A new track: the selected size goes back to the default size preference.
    void resetToDefaultLength();
    void resetStates();
    double selectedLoopLength() const;
    void setAutoLoop(int n);
    void setSongAnalyzed(bool analysed) { m_analysed = analysed; }

    const std::vector<double>& lengths() const { return m_lengths; }
    float tolerance() const { return m_tolerance; }
    // The size index nearest to a loop length that matches none.
    static int nearestSizeIndex(double length);

private:
    bool matches(double size, double length) const;
    int defaultSizeIndex() const;

    vey::refptr<TrackDeck> m_trackDeck;
    LoopControl* m_loopControl;
    vey::refptr<ChannelDspTypeWatcher> m_dspType;
    std::array<vey::refptr<Property>, SizeCount> m_set;
    std::array<vey::refptr<Property>, SizeCount> m_state;
    std::array<vey::refptr<Property>, SizeCount> m_label;
    std::array<vey::refptr<Property>, SizeCount> m_factor;
    std::array<bool, SizeCount> m_stateBytes{};
    vey::refptr<Property> m_index;
    vey::refptr<Property> m_enable;
    vey::refptr<Property> m_enableState;
    vey::refptr<Property> m_halveDouble;
    vey::refptr<Property> m_resetStates;
    vey::refptr<Property> m_unload;
    vey::refptr<Property> m_quickLoopSize;
    vey::refptr<Property> m_defaultLoopSize;
    std::vector<double> m_lengths;
    bool m_quickLoop = false;
    float m_tolerance = 0.001f;
    int m_selectedSize = -1;
    bool m_analysed = false;
};
