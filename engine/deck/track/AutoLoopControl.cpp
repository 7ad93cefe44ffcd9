/*
 * Links a deck's auto-loop buttons, size selector and default-size preference with the loop that
 * LoopControl runs. Property changes arrive in stateChanged, which starts or ends a loop, moves
 * the selected size or posts a doubling or halving event. A request does not itself mark a size as
 * active: onLoopChanged compares the resulting loop with m_lengths and sets the state properties,
 * whose changes come back through stateChanged to fill m_stateBytes and the common enable state.
 * One index from 0 to 11 names a size in labels, lengths and property arrays alike.
 */
#include "engine/deck/track/AutoLoopControl.h"

#include "engine/deck/controls/LoopControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/sampler/ChannelDspTypeWatcher.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <cmath>

namespace {

const char* const SizeLabels[AutoLoopControl::SizeCount] = {"1/32", "1/16", "1/8", "1/4", "1/2", "1",
                                                            "2",    "4",    "8",   "16",  "32",  "64"};

QStringList sizeLabels()
{
    QStringList labels;
    for (const char* label : SizeLabels)
        labels << QString::fromLatin1(label);
    return labels;
}

std::string numbered(const char* name, int n)
{
    return std::string(name) + std::to_string(n);
}

} // namespace

AutoLoopControl::AutoLoopControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                                 const vey::refptr<TrackDeck>& trackDeck, LoopControl* loopControl)
    : RefcountedStateNode(parent, std::string(), stateMap), m_trackDeck(trackDeck),
      m_loopControl(loopControl),
      m_dspType(vey::makeRefcounted<ChannelDspTypeWatcher>(stateMap, deckIndex + 1))
{
    // Entry n is 2^n / 32, in the order of SizeLabels: n = 0 gives 1/32, n = 5 gives 1 and n = 11
    // gives 64.
    m_lengths.reserve(SizeCount);
    for (int n = 0; n < SizeCount; ++n)
        m_lengths.push_back(std::ldexp(1.0, n) / 32.0);

    for (int n = 1; n <= SizeCount; ++n) {
        m_set[n - 1] =
            createProperty(numbered("SetAutoLoop", n), StateValue::makeActionTriggerValue("Idle", "Action"),
                           Observe | ForceDefault);
        m_state[n - 1] = createProperty(numbered("SetAutoLoopState", n),
                                        StateValue::makeTwoStateValue("Off", "On", false), Observe);
        m_label[n - 1] =
            createProperty(numbered("AutoLoopLabel", n), StateValue::makeString(SizeLabels[n - 1]), 0);
        m_factor[n - 1] =
            createProperty(numbered("CurrentLoopFactor", n),
                           StateValue::makeTwoStateValue("Off", "On", false), ForceDefault | Keep);
    }

    // Looked up before the index property is made, because defaultSizeIndex reads its text for the
    // initial selection.
    m_defaultLoopSize =
        stateMap ? stateMap->findProperty("/Client/Preferences/Profile/Application/DefaultLoopSize")
                 : nullptr;
    const int defaultIndex = defaultSizeIndex();
    m_index = createProperty(
        "AutoLoopIndex",
        StateValue::fromQStringListWithIndex(defaultIndex, defaultIndex, sizeLabels(), false), Observe);
    m_enable = createProperty("AutoLoopEnable", StateValue::makeActionTriggerValue("", ""), Observe);
    m_enableState =
        createProperty("AutoLoopEnableState", StateValue::makeTwoStateValue("Disabled", "Enabled", false), 0);
    m_halveDouble = createProperty("LoopHalveDouble", StateValue::makeDeltaAction(), Observe);
    m_resetStates = createProperty("ResetAutoLoopStates", StateValue::makeActionTriggerValue("Off", "On"),
                                   Observe | ForceDefault);

    if (!stateMap)
        return;
    m_unload = stateMap->findProperty(propertyPath("Unload"));
    m_quickLoopSize = stateMap->findProperty("/Client/Preferences/QuickloopSize");
    for (const auto& p : {m_unload, m_quickLoopSize, m_defaultLoopSize})
        p->addObserver(this);
    bool ok = false;
    const float tolerance =
        deckprops::text(stateMap->findProperty("/Constants/LoopSizeRelativeError").get()).toFloat(&ok);
    if (ok)
        m_tolerance = tolerance;
}

AutoLoopControl::~AutoLoopControl()
{
    for (const auto& p : {m_unload, m_quickLoopSize, m_defaultLoopSize})
        if (p)
            p->removeObserver(this);
}

void AutoLoopControl::stateChanged(Property* property)
{
    if (deckprops::isBookkeepingChange(property))
        return;
    // Handled ahead of the source test, so an unload clears the states even while
    // carriesOtherSource() holds back the other changes.
    if (property == m_unload.get()) {
        if (deckprops::isOn(property))
            resetStates();
        return;
    }
    if (m_dspType->carriesOtherSource())
        return;

    if (property == m_resetStates.get()) {
        if (deckprops::isOn(property)) {
            resetStates();
            deckprops::setOn(property, false);
        }
        return;
    }
    if (property == m_quickLoopSize.get()) {
        const bool on = deckprops::isOn(property);
        // Only a real change scales the lengths, since a repeated notice would multiply them
        // again. With the setting on, index 5 stands for 0.25 instead of 1; both factors are
        // powers of two, so switching back restores the exact values.
        if (on != m_quickLoop) {
            m_quickLoop = on;
            for (double& length : m_lengths)
                length *= on ? 0.25 : 4.0;
        }
        return;
    }
    if (property == m_defaultLoopSize.get()) {
        const QString text = deckprops::displayText(property);
        if (!text.isEmpty())
            deckprops::selectText(m_index.get(), text);
        return;
    }
    for (int n = 0; n < SizeCount; ++n) {
        if (property == m_set[size_t(n)].get()) {
            if (!deckprops::isOn(property))
                return;
            // A press on a size that is already on ends the loop. The trigger is set back
            // afterwards, and the test above ignores that change.
            if (!deckprops::isOn(m_state[size_t(n)].get()))
                setAutoLoop(n);
            else if (m_loopControl)
                m_loopControl->disableLoop();
            deckprops::setOn(property, false);
            return;
        }
        if (property == m_state[size_t(n)].get()) {
            m_stateBytes[size_t(n)] = deckprops::isOn(property);
            bool any = false;
            for (bool on : m_stateBytes)
                any = any || on;
            deckprops::setOnIfChanged(m_enableState.get(), any);
            return;
        }
    }
    if (property == m_enable.get()) {
        if (!deckprops::isOn(property))
            return;
        // Works as a toggle: an active loop is ended, and a new one of the selected size starts
        // only when m_analysed is set.
        if (m_loopControl) {
            if (!m_loopControl->loopActive()) {
                if (m_analysed)
                    setAutoLoop(deckprops::selectedIndex(m_index.get()));
            } else {
                m_loopControl->disableLoop();
            }
        }
        deckprops::setOn(property, false);
        return;
    }
    if (property == m_halveDouble.get()) {
        const int step = deckprops::changeKind(property);
        if (step != 1 && step != 2)
            return;
        if (m_loopControl && m_loopControl->loopActive()) {
            if (step == 1) {
                m_trackDeck->events().post(new LoopEvents::DoubleAutoLoop);
            } else {
                m_loopControl->prepareHalving();
                auto* halve = new LoopEvents::HalveAutoLoopDeferred;
                halve->value = true;
                m_trackDeck->events().post(halve);
            }
            return;
        }
        // An index locked by onLoopChanged already shows one size above the loop's nearest. A step
        // up therefore only unlocks it, while a step down also moves it: after a loop of 3, up
        // leaves 8 and down selects 4.
        const bool wasEditable = deckprops::editable(m_index.get());
        if (!wasEditable)
            deckprops::setEditable(m_index.get(), true);
        const int index = deckprops::selectedIndex(m_index.get());
        if (step == 1 && wasEditable)
            deckprops::setSelectedIndex(m_index.get(), index + 1);
        else if (step == 2)
            deckprops::setSelectedIndex(m_index.get(), index - 1);
    }
}

void AutoLoopControl::applyLoopLength(bool on)
{
    deckprops::setEditable(m_enable.get(), on);
    deckprops::setEditable(m_halveDouble.get(), on);
    // Without analysis the size buttons keep the editability they have; turning them off needs no
    // analysis.
    if (on && !m_analysed)
        return;
    for (const auto& p : m_set)
        deckprops::setEditable(p.get(), on);
}

// The difference is measured against the larger magnitude, so swapping the arguments gives the
// same answer: 4 and 3.99 differ by 0.01 / 4 = 0.0025. The last line is reached by values of equal
// magnitude and opposite sign, such as 4 and -4, which do not match.
bool AutoLoopControl::matches(double size, double length) const
{
    const double difference = std::fabs(size - length);
    if (difference < std::ldexp(1.0, -52))
        return true;
    if (length != 0.0 && std::fabs(size) < std::fabs(length))
        return difference / std::fabs(length) <= m_tolerance;
    if (std::fabs(length) < std::fabs(size) && size != 0.0)
        return difference / std::fabs(size) <= m_tolerance;
    return size == length;
}

// Rounds the length to a power of two and returns the index one above it. For 3, log2 is about
// 1.58 and rounds to 2, g is 2^8 / 32 = 8, and floor(3 + 5.5) = 8 selects the label 8. Results
// stay within 0 to 11; a length of zero or less gives 1.
int AutoLoopControl::nearestSizeIndex(double length)
{
    if (length <= 0.0)
        return 1;
    const double g = std::ldexp(1.0, int(std::round(std::log2(length))) + 6) / 32.0;
    if (g >= 64.0)
        return SizeCount - 1;
    if (g <= 0.0)
        return 0;
    const int index = int(std::floor(std::log2(g) + 5.5));
    return index < 0 ? 0 : (index > SizeCount - 1 ? SizeCount - 1 : index);
}

int AutoLoopControl::defaultSizeIndex() const
{
    // indexOf gives -1 for text that is none of the labels, and DefaultSizeIndex is used instead.
    const int found = sizeLabels().indexOf(deckprops::displayText(m_defaultLoopSize.get()));
    return found >= 0 ? found : DefaultSizeIndex;
}

void AutoLoopControl::resetToDefaultLength()
{
    deckprops::setSelectedIndex(m_index.get(), defaultSizeIndex());
}

// At most one size is on, the first that matches. An inactive loop turns all of them off and
// leaves the index as it was. An active loop of another length locks the index at the value from
// nearestSizeIndex until a later loop matches.
void AutoLoopControl::onLoopChanged(const veyDj::LoopRegion& loop)
{
    const bool active = loop.active;
    int n = -1;
    if (active && !m_lengths.empty()) {
        const double length = loop.isValid() ? loop.end - loop.start : 0.0;
        for (size_t i = 0; i < m_lengths.size(); ++i) {
            if (matches(m_lengths[i], length)) {
                n = int(i);
                break;
            }
        }
    }
    const bool matched = n >= 0;
    for (int i = 0; i < SizeCount; ++i)
        deckprops::setOnIfChanged(m_state[size_t(i)].get(), i == n);
    if (matched)
        deckprops::setEditableIfChanged(m_index.get(), true);
    else if (active)
        deckprops::setEditableIfChanged(m_index.get(), false);
    if (active) {
        const double length = loop.isValid() ? loop.end - loop.start : 0.0;
        deckprops::setSelectedIndex(m_index.get(), matched ? n : nearestSizeIndex(length));
    }
}

void AutoLoopControl::resetStates()
{
    for (int i = 0; i < SizeCount; ++i) {
        deckprops::setOnIfChanged(m_state[size_t(i)].get(), false);
        deckprops::setOnIfChanged(m_factor[size_t(i)].get(), false);
    }
    m_selectedSize = -1;
}

// Index 7 gives 128 * 0.03125 = 4. The quick-loop scaling of m_lengths does not enter here.
double AutoLoopControl::selectedLoopLength() const
{
    return std::ldexp(1.0, deckprops::selectedIndex(m_index.get())) * 0.03125;
}

// An index outside the sizes is ignored. m_selectedSize changes only for a size that is not on
// yet; the state properties follow when onLoopChanged is given the new loop.
void AutoLoopControl::setAutoLoop(int n)
{
    if (n < 0 || n >= SizeCount)
        return;
    if (!m_stateBytes[size_t(n)])
        m_selectedSize = n;
    if (m_loopControl)
        m_loopControl->setAutoLoop(n);
}
