/*
 * Turns property changes in the state tree into settings on the mixer's audio objects: faders,
 * equalizer, limiter, crossfader and the node chains of the zone and headphone outputs.
 * Constructors create a control's own properties and look up shared ones by path; stateChanged
 * then finds out by pointer comparison which property it was given and passes the converted value
 * on. In the other direction, updateDisplay and updateGainReduction read levels back for display.
 * The crossfader control also reads the fader of a VolumeControl, so that one has to exist first.
 * The main and output controls only hold children handed to them and detach these when destroyed.
 */
#include "engine/mixer/ChannelSubControls.h"

#include "engine/mixer/Mixer.h"
#include "engine/mixer/MixerProps.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/MeterTranslator.h"

#include <algorithm>
#include <cmath>

using namespace mixerprops;

namespace {

// Short names for the StateNode flags; the int base lets them be ORed straight into the int flags
// argument of createProperty.
enum : int
{
    Observe = StateNode::Observe,
    Keep = StateNode::Keep,
    AttrA = StateNode::AttributeFlagA,
    AttrB = StateNode::AttributeFlagB,
};

} // namespace

// ---------------------------------------------------------------------------------------------

TrimControl::TrimControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int knobFlags)
    : RefcountedStateNode(parent, "Trim", stateMap), m_fader(vey::makeRefcounted<djfx::TrimFader>())
{
    // The creator picks the flags, unlike in the other controls here. The fader is not positioned
    // in this constructor, so it keeps its own starting position until stateChanged runs for the
    // knob.
    m_knob = createProperty("Knob", StateValue::makeIntegerWithDefault(64, 0, 127), knobFlags);
}

TrimControl::~TrimControl() = default;

void TrimControl::stateChanged(Property* property)
{
    if (property != m_knob.get() || ignored(property))
        return;
    // The clamp keeps the fader within its 0 to 127 steps even if the property delivers a value
    // outside its declared range.
    m_fader->setPosition(std::clamp(deckprops::integer(property), 0, 127));
}

// ---------------------------------------------------------------------------------------------

EqualizerControl::EqualizerControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                   const vey::refptr<ChannelEqualizer>& equalizer)
    : RefcountedStateNode(parent, "Equalizer", stateMap), m_equalizer(equalizer)
{
    const int flags = Observe | Keep | AttrA | AttrB;
    const State knob = normalized(0.5f, -15.0f, 6.0f, 0.1f, 1, "%.1f dB");
    m_high = createProperty("EqHigh", knob, flags);
    m_mid = createProperty("EqMid", knob, flags);
    m_low = createProperty("EqLow", knob, flags);
    StateMap* map = stateMap.get();
    // These three belong to the preferences, not to this node, so they are looked up instead of
    // created. A crossover property that is not found is tolerated later: stateChanged then uses a
    // default table index.
    m_type = existing(map, "/Client/Preferences/EQType");
    m_highXO = existing(map, "/Client/Preferences/EQHighXO");
    m_lowXO = existing(map, "/Client/Preferences/EQLowXO");
    for (const auto& p : {m_type, m_highXO, m_lowXO})
        observe(p.get(), this);
}

// Mirrors the observe loop of the constructor. The preference properties can outlive this node and
// were given a raw pointer to it, so every property observed there must be released here too.
EqualizerControl::~EqualizerControl()
{
    for (const auto& p : {m_type, m_highXO, m_lowXO})
        unobserve(p.get(), this);
}

// Looks the gain up in a table built once, on the first call. The two halves have different slopes
// because the range is not symmetric: index 32 gives -7.5 dB, index 127 gives +6 dB.
float EqualizerControl::shelvingGain(float knob)
{
    // Middle of the knob (index 64) is 0 dB: -15 dB below over 64 steps, +6 dB above over 63.
    static const std::array<float, 128> table = [] {
        std::array<float, 128> t{};
        for (int i = 0; i < 128; ++i)
            t[size_t(i)] = i < 64 ? -15.0f + 15.0f * float(i) / 64.0f : 6.0f * float(i - 64) / 63.0f;
        return t;
    }();
    // Rounding matters at the centre: a knob at 0.5 gives 63.5, which lround takes up to 64,
    // exactly 0 dB. Truncating would land on 63, slightly below it.
    return table[size_t(std::clamp(int(std::lround(knob * 127.0f)), 0, 127))];
}

// Returns a linear factor, not decibels as shelvingGain does, so the two results are not
// interchangeable. Above the middle the exponent runs from 0 to 0.5, so the top is 10^0.5, about
// 3.16.
float EqualizerControl::isolatorGain(float knob)
{
    // 0 at the bottom, 1 (0 dB) at the middle (index 128), +10 dB at the top.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] =
                i <= 128 ? float(i) / 128.0f : float(std::pow(10.0, 0.5 * double(i - 128) / 127.0));
        return t;
    }();
    // As in the shelving table, the centre depends on rounding: 0.5 gives 127.5, which becomes 128
    // and so a factor of exactly 1.
    return table[size_t(std::clamp(int(std::lround(knob * 255.0f)), 0, 255))];
}

// A knob writes to both the norm and the iso band set, whichever is selected, so a change of type
// only has to switch sets and finds the gains already in place. The high knob sets band 3, the mid
// knob bands 1 and 2, the low knob band 0.
void EqualizerControl::stateChanged(Property* property)
{
    if (!property || ignored(property))
        return;
    ChannelEqualizerNorm& norm = m_equalizer->norm();
    ChannelEqualizerISO& iso = m_equalizer->iso();
    const float v = std::clamp(position(property), 0.0f, 1.0f);
    if (property == m_high.get()) {
        m_lastHigh = v;
        norm.setBandGain(3, shelvingGain(v));
        iso.setBandGain(3, isolatorGain(v));
    } else if (property == m_mid.get()) {
        m_lastMid = v;
        const float g = shelvingGain(v);
        norm.setBandGain(1, g);
        norm.setBandGain(2, -g);
        iso.setBandGain(1, isolatorGain(v));
        iso.setBandGain(2, isolatorGain(v));
    } else if (property == m_low.get()) {
        m_lastLow = v;
        norm.setBandGain(0, shelvingGain(v));
        iso.setBandGain(0, isolatorGain(v));
    } else if (property == m_type.get()) {
        m_equalizer->selectNorm(deckprops::isOn(property));
    } else if (property == m_highXO.get() || property == m_lowXO.get()) {
        static const uint32_t frequencies[19] = {100, 110, 130, 140, 160, 180, 200, 220, 250, 280,
                                                 320, 360, 400, 450, 500, 560, 630, 710, 800};
        // Prefers the selected entry of the property; with none (negative), it spreads the
        // position over the 19 entries, so 0.5 gives index 9, the entry 280. A missing property
        // gives the fallback, and the clamp keeps the table access in bounds.
        auto index = [](const Property* p, int fallback) {
            if (!p)
                return fallback;
            const int selected = deckprops::selectedIndex(p);
            const int i = selected >= 0 ? selected : int(std::lround(position(p) * 18.0f));
            return std::clamp(i, 0, 18);
        };
        // setCrossovers takes both values, so both are read again whichever one changed. Low spans
        // 100 to 800 and high 1000 to 8000, so low stays below high for any pair of choices. The
        // fallback index 8 gives 250 and 2500.
        const uint32_t low = frequencies[index(m_lowXO.get(), 8)];
        const uint32_t high = frequencies[index(m_highXO.get(), 8)] * 10;
        iso.setCrossovers(low, high);
    }
}

// ---------------------------------------------------------------------------------------------

VolumeControl::VolumeControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int defaultLevel,
                             float gainFactor)
    : RefcountedStateNode(parent, "Volume", stateMap), m_fader(vey::makeRefcounted<djfx::ChannelFader>())
{
    m_fader->setGainFactor(gainFactor);
    m_fader->setCurveByte(64);
    // Open until the level is first notified.
    m_fader->setPosition(127);
    m_level =
        createProperty("Level", StateValue::makeIntegerWithDefault(defaultLevel, 0, 127), Observe | AttrA);
}

VolumeControl::~VolumeControl() = default;

void VolumeControl::stateChanged(Property* property)
{
    if (property != m_level.get() || ignored(property))
        return;
    const int u = std::clamp(deckprops::integer(property), 0, 127);
    // Level 1 counts as closed, like 0; from 2 upwards the level is the fader position.
    m_fader->setPosition(u <= 1 ? 0 : u);
}

// ---------------------------------------------------------------------------------------------

MeterControl::MeterControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "Meter", stateMap), m_meter(vey::makeRefcounted<ChannelMeter>())
{
    m_volume = createProperty("Volume", StateValue::makeMeter(), 0);
    m_peak = createProperty("Peak", StateValue::makeMeter(), 0);
    // Called on the class and not on m_meter, so the lengths are not a setting of this one
    // control; constructing another MeterControl sets the same values again.
    djfx::StereoMeter::setLengths(44100, 706);
}

MeterControl::~MeterControl() = default;

// Pushes values straight into the translators of the two properties; nothing here reacts to
// changes of them. The first argument is the louder of the two sides, so 0.2 and 0.6 are passed as
// 0.6, 0.2, 0.6. A property whose translator is not a MeterTranslator is skipped.
void MeterControl::updateDisplay()
{
    const float wl = m_meter->windowPeak(0), wr = m_meter->windowPeak(1);
    const float hl = m_meter->heldPeak(0), hr = m_meter->heldPeak(1);
    if (auto* t = m_volume ? dynamic_cast<MeterTranslator*>(m_volume->translator().get()) : nullptr)
        t->setLevels(std::max(wl, wr), wl, wr);
    if (auto* t = m_peak ? dynamic_cast<MeterTranslator*>(m_peak->translator().get()) : nullptr)
        t->setLevels(std::max(hl, hr), hl, hr);
}

// ---------------------------------------------------------------------------------------------

LimiterControl::LimiterControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                               const vey::refptr<ChannelLimiter>& limiter)
    : RefcountedStateNode(parent, "Limiter", stateMap), m_limiter(limiter)
{
    const int flags = Observe | Keep;
    // The defaults are knob positions, which stateChanged converts: 0.9975 becomes -0.1 dB, the
    // knee's 0.075 becomes 1.6 dB and the release's 0.15 about 30 ms. The ranges given here are
    // repeated in those formulas, so change both together.
    m_threshold = createProperty("Threshold", normalized(0.9975f, -40.0f, 0.0f, 0.0f, 0, "%.1f dB"), flags);
    m_knee = createProperty("SoftKnee", normalized(0.075f, 0.1f, 20.1f, 0.0f, 0, "%.1f dB"), flags);
    m_makeUp = createProperty("MakeUpGain", normalized(0.0f, 0.0f, 40.0f, 0.0f, 0, "%.1f dB"), flags);
    m_release = createProperty("Release", normalized(0.15f, 0.001f, 199.999f, 0.0f, 0, "%.0f ms"), flags);
    m_activation = createProperty("Activation", twoState("Off", "On", true), flags);
    // The limiter takes every initial value at once.
    for (const auto& p : {m_threshold, m_knee, m_makeUp, m_release, m_activation})
        stateChanged(p.get());
}

LimiterControl::~LimiterControl() = default;

void LimiterControl::stateChanged(Property* property)
{
    if (!property || ignored(property))
        return;
    const float v = std::clamp(position(property), 0.0f, 1.0f);
    if (property == m_threshold.get()) {
        m_limiter->setThreshold(-40.0f + 40.0f * v);
    } else if (property == m_knee.get()) {
        m_limiter->setKnee(0.1f + 20.0f * v);
    } else if (property == m_makeUp.get()) {
        m_limiter->setMakeUpGain(40.0f * v);
    } else if (property == m_release.get()) {
        m_limiter->setReleaseTime(0.001f + 199.999f * v);
    } else if (property == m_activation.get()) {
        m_limiter->setActive(deckprops::isOn(property));
    } else {
        return;
    }
    // Comes after the setter, so the new value is already stored when the limiter is told of a
    // change. A property that is not one of the five returns earlier and marks nothing.
    m_limiter->markParametersChanged();
}

// A gain of -4 dB gives 0.5. With no further reduction, a full display of 1 needs 13 calls to
// reach 0, so the speed of the fall depends on how often this is called.
void LimiterControl::updateGainReduction()
{
    const float db = m_limiter->decibelsOf(m_limiter->currentGain());
    const float d = std::clamp(-db / 8.0f, 0.0f, 1.0f);
    m_shownReduction = d >= m_shownReduction ? d : std::max(0.0f, m_shownReduction - 0.08f);
}

// ---------------------------------------------------------------------------------------------

ChannelCrossfaderControl::ChannelCrossfaderControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                                   int channelIndex, VolumeControl* volume)
    : RefcountedStateNode(parent, "Crossfader", stateMap),
      m_crossfader(vey::makeRefcounted<ChannelCrossfader>()), m_volume(volume)
{
    // Channels 0 and 2 start on the left side, any other index on the right.
    const bool left = channelIndex == 0 || channelIndex == 2;
    m_sendLeft = createProperty("SendLeft", twoState("Inactive", "Active", left), Observe | Keep);
    m_sendRight = createProperty("SendRight", twoState("Inactive", "Active", !left), Observe | Keep);
    StateMap* map = stateMap.get();
    m_position = existing(map, "/Engine/Mixer/CrossfaderPosition");
    m_curve = existing(map, "/Engine/Mixer/CrossfaderCurve");
    m_postLevel =
        createProperty("PostCrossfadeLevel", normalized(0.0f, -60.0f, 0.0f, -1.0f, 0, "%.1f dB"), 0);
    // Finds the level of the sibling Volume node through the parent's path, so that node must
    // already be in the tree. Without a StateNode as parent, m_level stays empty.
    if (auto* node = dynamic_cast<StateNode*>(parent))
        m_level = existing(map, node->propertyPath("Volume/Level"));
    for (const auto& p : {m_position, m_curve, m_level})
        observe(p.get(), this);
}

ChannelCrossfaderControl::~ChannelCrossfaderControl()
{
    for (const auto& p : {m_position, m_curve, m_level})
        unobserve(p.get(), this);
}

void ChannelCrossfaderControl::stateChanged(Property* property)
{
    if (!property || ignored(property))
        return;
    ChannelCrossfader& x = *m_crossfader;
    if (property == m_sendLeft.get() || property == m_sendRight.get()) {
        const bool on = deckprops::isOn(property);
        if (property == m_sendLeft.get())
            x.sendLeft = on;
        else
            x.sendRight = on;
        // With neither side selected the gain stage is switched off. Otherwise the side follows
        // sendLeft alone, so a channel sent to both sides is treated as left; flipSide is called
        // only when reverse does not already match.
        if (!x.sendLeft && !x.sendRight) {
            x.setGainStage(false);
        } else {
            x.setGainStage(true);
            if (x.reverse != x.sendLeft)
                x.flipSide(x.sendLeft);
        }
    } else if (property == m_position.get()) {
        x.setPosition(deckprops::integer(property));
    } else if (property == m_curve.get()) {
        x.setCurveByte(std::clamp(deckprops::integer(property), 0, 127));
        x.refreshGain();
    } else if (property != m_level.get()) {
        // A change of m_level alters nothing in the crossfader but must not return here, because
        // the post-crossfade level below depends on it.
        return;
    }
    // Without a volume control the fader counts as 1. The product uses target gains: a fader at
    // 0.5 and a crossfader at 0.5 give 0.25. It includes a new level only once
    // VolumeControl::stateChanged has moved the fader. m_volume is a plain pointer and must stay
    // valid while notifications arrive.
    const float fader = m_volume ? m_volume->fader().targetGain() : 1.0f;
    if (auto* t = m_postLevel ? dynamic_cast<ExternalControllerTranslator*>(m_postLevel->translator().get())
                              : nullptr)
        t->setValue(fader * x.targetGain(), 0, 0);
}

// ---------------------------------------------------------------------------------------------

ZoneChannelControl::ZoneChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                       const vey::refptr<ZoneChannel>& chain)
    : RefcountedStateNode(parent, "Zone", stateMap), m_chain(chain)
{
    m_active = createProperty("Active", twoState("Off", "On", false), Observe);
    createProperty("SendMainMixToZoneOut", twoState("Off", "On", true), 0);
}

ZoneChannelControl::~ZoneChannelControl() = default;

void ZoneChannelControl::stateChanged(Property* property)
{
    if (property != m_active.get() || !m_chain)
        return;
    // The player is taken to be the first master node of the chain; with an empty chain or an
    // empty first slot the change has no effect.
    const auto& nodes = m_chain->masterNodes();
    vey::Dsp* player = nodes.empty() ? nullptr : nodes.front().node.get();
    if (!player)
        return;
    const bool on = deckprops::isOn(property);
    // Resets only on the step from active to inactive, before the player is switched off; a
    // repeated "Off" does not reset it again.
    if (!on && player->isActive())
        player->resetState();
    player->setActive(on);
}

// ---------------------------------------------------------------------------------------------

HeadphoneChannelControl::HeadphoneChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                                 const vey::refptr<HeadphoneChannel>& chain)
    : RefcountedStateNode(parent, "HeadphoneChannel", stateMap), m_chain(chain)
{
    m_preview = createProperty("Preview", twoState("Off", "On", false), Observe);
}

HeadphoneChannelControl::~HeadphoneChannelControl() = default;

void HeadphoneChannelControl::stateChanged(Property* property)
{
    if (property != m_preview.get() || ignored(property) || !m_chain)
        return;
    const auto& nodes = m_chain->masterNodes();
    // Both slots are needed, since the switch below changes them as a pair; with one missing,
    // neither is touched.
    if (nodes.size() < 2 || !nodes[0].node || !nodes[1].node)
        return;
    const bool preview = deckprops::isOn(property);
    // The two requests are always opposite, so exactly one of cue and preview is asked to play.
    // Keep both calls together when changing this.
    nodes[1].node->setBypassRequested(!preview);
    nodes[0].node->setBypassRequested(preview);
}

// ---------------------------------------------------------------------------------------------

MainChannelControl::MainChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                       const vey::refptr<MainChannel>& chain)
    : RefcountedStateNode(parent, "Main", stateMap), m_chain(chain)
{
}

MainChannelControl::~MainChannelControl()
{
    // The volume is handed in through setVolume and is reference counted, so it may live on after
    // this node; it is therefore detached explicitly. It is optional, hence the test.
    if (m_volume)
        m_volume->detach(false);
}

OutputChannelControl::OutputChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                           const vey::refptr<OutputChannel>& chain)
    : RefcountedStateNode(parent, "Output", stateMap), m_chain(chain)
{
}

OutputChannelControl::~OutputChannelControl()
{
    // The casts give the two child types one common pointer type for the list. Either may be null,
    // since the setters need not have been called.
    for (StateNode* child :
         {static_cast<StateNode*>(m_meter.get()), static_cast<StateNode*>(m_limiter.get())})
        if (child)
            child->detach(false);
}

bool isLimiterActive(StateMap* map)
{
    // The configuration comes first: when it is off, the constant cannot bring the limiter back.
    if (!config(map, "/Configuration/Limiter"))
        return false;
    // Devices with a limiter carry the constant; without it the limiter stays.
    vey::refptr<Property> constant = existing(map, "/Constants/LimiterActive");
    // Only a string can switch the limiter off here. "TRUE" keeps it and "no" or "1" removes it,
    // while a constant of another type, even an integer 0, keeps it.
    if (!constant || constant->type() != StateTag::String)
        return true;
    return deckprops::text(constant.get()).toLower() == QLatin1String("true");
}
