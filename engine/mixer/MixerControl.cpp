/*
 * Builds the mixer's node tree and audio chains from the device configuration, then keeps them in
 * step with a few switches. The constructor settles the deck count, creates the properties, has
 * mixer() build the Mixer and puts nodes into numbered slots of its chains; parts the
 * configuration lacks stay null, so the other methods test before use. finishSetUp belongs after
 * the decks have registered their sources. From then on stateChanged hands switch changes down to
 * the channels, while idle refreshes meters, player times, risers and the recorder. The static
 * helpers at the end format times and pick file names without touching mixer state.
 */
#include "engine/mixer/MixerControl.h"

#include "engine/mixer/ChannelSubControls.h"
#include "engine/mixer/CueChannelControl.h"
#include "engine/mixer/DJFxControl.h"
#include "engine/mixer/Mixer.h"
#include "engine/mixer/MixerChannelControl.h"
#include "engine/mixer/MixerPlayerController.h"
#include "engine/mixer/MixerProps.h"
#include "engine/mixer/RiserFXControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/preferences/RecorderControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/TimeTranslator.h"

#include <QDir>

#include <algorithm>
#include <cmath>

using namespace mixerprops;

// The order of the steps matters: the deck count must be final before the first mixer() call, and
// m_main and m_output must exist before the volume, risers, limiter and meter take them as
// parents.
MixerControl::MixerControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                           const vey::refptr<MixerPlayerController>& zonePlayer,
                           const vey::refptr<MixerPlayerController>& previewPlayer)
    : RefcountedStateNode(parent, "Mixer", stateMap)
{
    StateMap* map = stateMap.get();
    const double configured = deckprops::configNumber(map, "/Configuration/NumberOfDecks", 0.0);
    // The sign is tested before the conversion because turning a double such as -2.0 into unsigned
    // is undefined. Zero or less gives no decks, and a fraction is cut off, so 2.9 gives 2.
    m_deckCount = configured > 0.0 ? unsigned(configured) : 0u;
    if (m_deckCount > 4) {
        // Four deck stream descriptions and three channel threads: a fifth deck has no place.
        qCWarning(lcEngine) << "The mixer takes at most 4 decks;" << m_deckCount << "are configured";
        m_deckCount = 4;
    }

    const int listed = Observe | ForceDefault | Keep;
    m_dualFilterPoles = createProperty(
        "DualFilterPoles",
        StateValue::fromQStringListWithIndex(1, 1, {"1 Pole", "2 Pole", "4 Pole", "6 Pole", "8 Pole"}, false),
        Keep);
    m_limiterEnabled = createProperty("ChannelLimiterEnabled", twoState("Off", "On", true), listed);
    m_crossfaderPosition =
        createProperty("CrossfaderPosition", StateValue::makeIntegerWithDefault(64, 0, 127), Observe);
    const bool curveControl = config(map, "/Configuration/CrossFaderCurveSWControl");
    m_crossfaderCurve = createProperty("CrossfaderCurve", StateValue::makeIntegerWithDefault(64, 0, 127),
                                       curveControl ? Keep : 0);
    m_enableXfader = createProperty("EnableXfader", twoState("Disabled", "Enabled", true), listed);
    // The range 0 to 3 matches the four decks allowed above; the default -1 lies outside the deck
    // indexes.
    m_autoPfl =
        createProperty("AutoPFLDeckIndex", StateValue::makeIntegerWithDefault(-1, -1, 3), ForceDefault);
    m_fxRouting = createProperty("FxRouting", twoState("Pre Fader", "Post Fader", true), Keep);
    // Without the effects in the configuration this property stays null, which the channel loop
    // below reads as enabled.
    if (config(map, "/Configuration/DJFx"))
        m_djfxEnabled =
            createProperty("DJFxEnabled", twoState("", "", true), listed | AttributeFlagA | AttributeFlagB);
    if (config(map, "/Configuration/HasDeckLayers")) {
        m_deckLayer = existing(map, "/GUI/Decks/Deck/Layer");
        observe(m_deckLayer.get(), this);
    }
    const bool internal = config(map, "/Configuration/InternalMixerMode");
    m_internalMode = createProperty("InternalMixerMode", twoState("Off", "On", internal), listed);

    // The first call builds the Mixer with m_deckCount, so a later change to the count would not
    // reach it.
    const vey::refptr<Mixer>& mix = mixer();

    if (config(map, "/Configuration/CueChannel")) {
        m_cue = vey::makeRefcounted<CueChannelControl>(this, stateMap, vey::refptr<CueChannel>(&mix->cue()),
                                                       int(m_deckCount));
        addChild(m_cue.get());
    }
    if (config(map, "/Configuration/ZoneOut")) {
        m_zonePlayer = zonePlayer;
        m_zone =
            vey::makeRefcounted<ZoneChannelControl>(this, stateMap, vey::refptr<ZoneChannel>(&mix->zone()));
        addChild(m_zone.get());
        // A player may come without a node; slot 0 of the zone chain is then left as the Mixer
        // made it.
        if (m_zonePlayer && m_zonePlayer->playerNode())
            mix->zone().setNode(m_zonePlayer->playerNode(), 0);
    }
    if (config(map, "/Configuration/Preview")) {
        m_previewPlayer = previewPlayer;
        if (m_previewPlayer && m_previewPlayer->playerNode()) {
            PreviewChannel& preview = mix->preview();
            preview.setNode(m_previewPlayer->playerNode(), 0);
            // The preview chain has fixed places: player in 0, trim in 1, volume in 2 and pad in
            // 3. The trim and volume getters return null unless a player overrides them, so they
            // are asked for on consoles only.
            if (config(map, "/Configuration/Console")) {
                preview.setNode(m_previewPlayer->trimNode(), 1);
                preview.setNode(m_previewPlayer->volumeNode(), 2);
            }
            // The pad depends on the configuration in the player's own state map, not on the one
            // the rest of this constructor reads.
            if (config(m_previewPlayer->controllerStateMap(), "/Configuration/Player")) {
                auto pad = vey::makeRefcounted<ChannelPad>();
                // The pad has no control of its own to hold it, so m_placed keeps a reference for
                // as long as this node lives.
                m_placed.emplace_back(pad.get());
                preview.setNode(pad.get(), 3);
            }
        }
        m_previewPath = existing(map, "/Client/Librarian/Preview/PreviewTrackPath");
    }
    if (internal) {
        m_headphone = vey::makeRefcounted<HeadphoneChannelControl>(
            this, stateMap, vey::refptr<HeadphoneChannel>(&mix->headphone()));
        addChild(m_headphone.get());
        // Both inputs come straight from the Mixer, so the headphone chain gets its cue and
        // preview nodes even when the blocks above made no cue control or placed no preview
        // player.
        mix->headphone().setNode(&mix->cue(), 0);
        mix->headphone().setNode(&mix->preview(), 1);
    }

    m_main = vey::makeRefcounted<MainChannelControl>(this, stateMap, vey::refptr<MainChannel>(&mix->main()));
    addChild(m_main.get());
    if (config(map, "/Configuration/ChannelVolumeControl")) {
        auto volume = vey::makeRefcounted<VolumeControl>(m_main.get(), stateMap, 127, 1.0f);
        m_main->addChild(volume.get());
        m_main->setVolume(volume);
        mix->main().setNode(&volume->fader(), 4);
    }
    if (config(map, "/Configuration/Riser")) {
        for (int i = 0; i < 2; ++i) {
            // One RiserFXDSP instance is shared by the node in the audio chain and by the control
            // in the state tree, which is how the control reaches the sound.
            auto instance = vey::makeRefcounted<RiserFXDSP>(nullptr, stateMap);
            auto node = vey::makeRefcounted<RiserFXNode>(instance);
            auto riser = vey::makeRefcounted<RiserFXControl>(i, m_main.get(), stateMap, instance);
            m_main->addChild(riser.get());
            m_risers.push_back(riser);
            m_placed.emplace_back(node.get());
            // Riser 0 goes into slot 2 and riser 1 into slot 3, just below the volume fader's slot
            // 4; a third riser would collide with the fader.
            mix->main().setNode(node.get(), unsigned(2 + i));
        }
    }

    m_output =
        vey::makeRefcounted<OutputChannelControl>(this, stateMap, vey::refptr<OutputChannel>(&mix->output()));
    addChild(m_output.get());
    if (isLimiterActive(map)) {
        auto limiter = vey::makeRefcounted<LimiterControl>(m_output.get(), stateMap,
                                                           vey::makeRefcounted<ChannelLimiter>());
        m_output->addChild(limiter.get());
        m_output->setLimiter(limiter);
        mix->output().setNode(&limiter->limiter(), 0);
    }
    if (config(map, "/Configuration/Meter")) {
        auto meter = vey::makeRefcounted<MeterControl>(m_output.get(), stateMap);
        m_output->addChild(meter.get());
        m_output->setMeter(meter);
        mix->output().setNode(&meter->meter(), 1);
    }

    if (config(map, "/Configuration/Recorder")) {
        m_recorder = vey::makeRefcounted<RecorderControl>(this, "Recorder", stateMap,
                                                          vey::refptr<ChannelRecorder>(&mix->recorder()));
        addChild(m_recorder.get());
    }

    m_cueExclusive = createProperty("CueExclusive", twoState("Off", "On", true), Keep);
    m_cueSolo = existing(map, "/Client/Preferences/CueSolo");
    if (m_cueSolo) {
        observe(m_cueSolo.get(), this);
        // stateChanged copies the preference on later changes; this copy brings the two into line
        // at the start, whatever value m_cueExclusive was created with.
        deckprops::setOn(m_cueExclusive.get(), deckprops::isOn(m_cueSolo.get()));
    }

    // Both limits are needed: i must be a configured deck and a valid index for mix->channel(i).
    // With two decks the loop makes channels 0 and 1.
    for (unsigned i = 0; i < m_deckCount && i < mix->channelCount(); ++i) {
        auto channel = vey::makeRefcounted<MixerChannelControl>(
            this, stateMap, vey::refptr<MixerChannel>(&mix->channel(i)), int(i));
        if (m_cue)
            channel->setCueChain(vey::refptr<CueChannel>(&mix->cue()));
        m_channels.push_back(channel);
        addChild(channel.get());
        // A saved "DJFxEnabled" off holds from the start, not only from its next change.
        if (DJFxControl* djfx = channel->djfx())
            djfx->setEnabled(!m_djfxEnabled || deckprops::isOn(m_djfxEnabled.get()));
    }
}

MixerControl::~MixerControl()
{
    // These two properties were looked up elsewhere in the state tree and may outlive this node,
    // so its registration as their observer has to end here.
    for (const auto& p : {m_deckLayer, m_cueSolo})
        unobserve(p.get(), this);
    std::vector<StateNode*> children = {m_cue.get(),  m_zone.get(),   m_headphone.get(),
                                        m_main.get(), m_output.get(), m_recorder.get()};
    for (const auto& channel : m_channels)
        children.push_back(channel.get());
    for (const auto& riser : m_risers)
        children.push_back(riser.get());
    // The children are reference counted and may be held by others after this node is gone, so
    // they are detached while their parents still exist. Optional parts that were not built are
    // null and skipped.
    for (StateNode* child : children)
        if (child)
            child->detach(false);
}

const vey::refptr<Mixer>& MixerControl::mixer()
{
    // Reached first from the constructor, after the deck count is clamped; later calls return the
    // same Mixer.
    if (!m_mixer)
        m_mixer = vey::makeRefcounted<Mixer>(m_deckCount);
    return m_mixer;
}

void MixerControl::finishSetUp(const vey::refptr<vey::SyncGroup>& group)
{
    if (m_cue && group)
        m_cue->joinSyncGroup(group);
    // Handing a channel its own type back is not redundant: setDspType is what moves the
    // registered source into slot 0, so the sources must be registered before this runs.
    for (const auto& channel : m_channels)
        channel->setDspType(channel->dspType());
}

void MixerControl::stateChanged(Property* property)
{
    // The branches below compare pointers, and members for absent features are null. Returning
    // here keeps a null property from matching one of those.
    if (!property)
        return;
    if (property == m_limiterEnabled.get()) {
        const bool on = deckprops::isOn(property);
        // The activation is looked up by path at the time of the change, so a channel without that
        // property, or with no translator on it, is passed over.
        for (const auto& channel : m_channels)
            if (vey::refptr<Property> activation =
                    existing(stateMap().get(), channel->propertyPath("Limiter/Activation")))
                if (activation->translator())
                    deckprops::setOn(activation.get(), on);
    } else if (property == m_internalMode.get()) {
        mixer()->selectInternal(deckprops::isOn(property));
    } else if (property == m_cueSolo.get()) {
        const bool solo = deckprops::isOn(property);
        // The copy runs one way, from the preference to m_cueExclusive, and is written only on a
        // difference, so an equal value causes no further write.
        if (solo != deckprops::isOn(m_cueExclusive.get()))
            deckprops::setOn(m_cueExclusive.get(), solo);
    } else if (property == m_deckLayer.get()) {
        // The layer is observed in the constructor before the Mixer is built, so a change reported
        // in between has no preview channel to switch. Testing m_mixer, not calling mixer(),
        // avoids building it from here.
        if (!m_mixer)
            return;
        // The preview path is emptied before the index moves, so the path of the old layer's track
        // does not stay on show for the new one.
        if (m_previewPath)
            deckprops::setText(m_previewPath.get(), QString());
        // Negative values are raised to 0 before the conversion to unsigned; -1 selects index 0.
        m_mixer->setPreviewChannelIndex(unsigned(std::max(0.0, deckprops::number(property))));
    } else if (property == m_enableXfader.get()) {
        const bool enabled = deckprops::isOn(property);
        // The crossfader node keeps its slot and is asked to step aside instead, hence the
        // inverted flag.
        for (const auto& channel : m_channels)
            if (ChannelCrossfaderControl* crossfader = channel->crossfader())
                crossfader->crossfader().setBypassRequested(!enabled);
    } else if (property == m_djfxEnabled.get()) {
        const bool enabled = deckprops::isOn(property);
        for (const auto& channel : m_channels)
            if (DJFxControl* djfx = channel->djfx())
                djfx->setEnabled(enabled);
    }
}

// Turns frames into seconds. At 44100 frames a second, position 441000 and length 1323000 give 10
// s elapsed of 30 s: a zone player shows 20 s remaining, a preview player a fraction of about
// 0.33. A rate of zero or less makes all of these 0 instead of dividing by it.
void MixerControl::writePlayerTimes(MixerPlayerController* player, bool zone)
{
    if (!player || !player->playerNode())
        return;
    const double r = player->playerSampleRate();
    const double elapsed = r > 0.0 ? player->playerPosition() / r : 0.0;
    const double total = r > 0.0 ? player->playerLength() / r : 0.0;
    setPlayerTime(player->currentTime(), elapsed);
    if (zone) {
        // Past the end of the track the difference is negative; setPlayerTime shows that as 0.
        setPlayerTime(player->remainingTime(), r > 0.0 ? total - elapsed : 0.0);
        return;
    }
    Property* percentage = player->percentageComplete();
    if (auto* t = percentage ? dynamic_cast<ExternalControllerTranslator*>(percentage->translator().get())
                             : nullptr)
        t->setValue(total > 0.0 ? float(elapsed / total) : 0.0f, 0, 0);
}

void MixerControl::idle()
{
    // The chains' own event steps run with their audio blocks.
    for (const auto& channel : m_channels) {
        if (MeterControl* meter = channel->meter())
            meter->updateDisplay();
        if (DJFxControl* djfx = channel->djfx())
            djfx->idle();
    }
    if (m_cue && m_cue->meter())
        m_cue->meter()->updateDisplay();
    // The players' event steps (their buses' clean-up and end-of-track reports) stay off the
    // audio thread.
    if (m_mixer && m_zonePlayer)
        m_mixer->zone().processEvents();
    if (m_mixer && m_previewPlayer)
        m_mixer->preview().processEvents();
    // Neither player has to exist here, since writePlayerTimes returns at once for a null player
    // or one without a node.
    writePlayerTimes(m_zonePlayer.get(), true);
    writePlayerTimes(m_previewPlayer.get(), false);
    for (const auto& riser : m_risers)
        riser->idle();
    if (m_output) {
        if (MeterControl* meter = m_output->meter())
            meter->updateDisplay();
        if (LimiterControl* limiter = m_output->limiter())
            limiter->updateGainReduction();
    }
    if (m_recorder)
        m_recorder->idle();
}

void MixerControl::setPlayerTime(Property* property, double seconds)
{
    // A null property or one with another kind of translator gives null here, and nothing is
    // written.
    auto* t =
        property ? dynamic_cast<ExternalTimeControllerTranslator*>(property->translator().get()) : nullptr;
    if (!t)
        return;
    // Negative times count as 0. Rounding down keeps the hundredths within 0 to 99: 75.256 s
    // becomes 75 and 25, never 76 or 100.
    const double whole = std::floor(std::max(0.0, seconds));
    t->setTime(0, 0, int(whole), int(std::floor((std::max(0.0, seconds) - whole) * 100.0)));
}

QString MixerControl::recordingTime(double frames, double rate, int& tenths)
{
    long long whole = 0;
    tenths = 0;
    // Zero, subnormal, negative, infinite and NaN rates all fail this test and leave 00:00:00 with
    // 0 tenths. For 180024000 frames at 48000 the result is 3750.5 s, that is 01:02:30 and 5
    // tenths.
    if (std::isfinite(rate) && std::isnormal(rate) && rate > 0.0) {
        const double seconds = frames / rate;
        whole = (long long)std::floor(seconds);
        tenths = int(std::floor((seconds - double(whole)) * 10.0));
    }
    // Minutes and seconds wrap at 60 but hours do not; 2 is a minimum width, so 100 hours takes
    // three digits.
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void MixerControl::uniqueNumberedFileName(QFileInfo& file, int width, QChar separator)
{
    // Any other width skips this shortcut, so a number is added even when the plain name is free.
    if (width == 0 && !file.exists())
        return;
    // Pattern and folder are taken once, before the loop overwrites file; otherwise a second try
    // would number an already numbered name. "Mix.wav" with width 3 and an underscore gives
    // "Mix_001.wav", then "Mix_002.wav".
    const QString pattern = file.completeBaseName() + separator + QStringLiteral("%1.") + file.suffix();
    const QDir folder = file.dir();
    for (int n = 1;; ++n) {
        file.setFile(folder, pattern.arg(n, width, 10, QLatin1Char('0')));
        if (!file.exists())
            return;
    }
}
