/*
 * Runs one effect slot by turning changes of some properties into changes of others. Everything
 * follows from the effects() table: a row's position is its index in m_effectList, and showEffect
 * copies the chosen row into the name and beat properties. Changes arrive in stateChanged, where
 * m_effectJog only moves m_effectList, whose own change then leads to showEffect. The parameter
 * and frequency jogs are scaled into the values they drive.
 */
#include "network/controllers/QN31FXControl.h"

#include "core/statetree/StateValue.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

namespace {

const QString kBitCrush = QStringLiteral("Bit Crush");

State jogValue(float value)
{
    return StateValue::makeNormalizedFloat("", 0, 0, value, value, 0.0f, 127.0f, 0.0f);
}

} // namespace

// Built once, on the first call, and shared by all slots. Row order matters: the constructor lists
// the names in this order and showEffect looks a row up by the list index. A defaultBeat has to
// occur in its beats to give a starting index, as indexOf otherwise gives -1.
const std::vector<QN31FXControl::Effect>& QN31FXControl::effects()
{
    static const std::vector<Effect> table = [] {
        const QStringList standard{"1/32", "1/16", "1/8", "1/4", "1/2", "3/4", "1", "2", "4", "8"};
        const QStringList bitCrush{"8", "16", "32"};
        const QString none;
        std::vector<Effect> rows{
            {"Echo", 0, "Feedback", "Freeze", "1", standard},
            {"Delay", 1, none, none, "1", standard},
            {"Hall Echo", 2, "Decay", "Freeze", "1", standard},
            {"Ping Pong", 3, "Pan", none, "1", standard},
            {"Auto Gate", 4, none, none, "1", standard},
            {"Flanger", 5, none, none, "1", standard},
            {"Filter LFO", 6, "Resonance", none, "1", standard},
            {"Phaser", 7, none, none, "1", standard},
            {kBitCrush, 8, "AVG", none, "8", bitCrush},
            {"Roll", 9, none, none, "1", standard},
            {"Rev. Roll", 10, none, none, "1", standard},
            {"Beat Break", 11, "Pattern", none, none, {}},
            {"Scratch", 12, none, none, "1", standard},
            {"Reverb", 13, "Decay", "Freeze", "1", {}},
        };
        return rows;
    }();
    return table;
}

QN31FXControl::QN31FXControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int slot)
    : RefcountedStateNode(parent, QStringLiteral("FXSlot%1").arg(slot + 1).toStdString(), stateMap)
{
    QStringList names;
    for (const Effect& effect : effects())
        names << effect.name;
    const int count = int(effects().size());
    m_effectList = createProperty("EffectList", StateValue::fromQStringListWithIndex(0, 0, names, false), 0);
    m_effectJog =
        createProperty("EffectJogWrapper", StateValue::makeIntegerWithDefault(0, 0, 5 * count), Keep);
    m_paramName = createProperty("ParamName", StateValue::makeEmptyString(), 0);
    m_paramValue = createProperty(
        "ParamValue", StateValue::makeNormalizedFloat("", 0, 0, 0.5f, 0.5f, 0.0f, 127.0f, 1.0f), 0);
    m_paramJog = createProperty("ParamValueJogWrapper", jogValue(0.0f), Observe);
    m_twoStateParamName = createProperty("TwoStateParamName", StateValue::makeEmptyString(), 0);
    m_twoStateParam = createProperty("TwoStateParam", StateValue::makeTwoStateValue("Off", "On", false), 0);
    m_reset = createProperty("Reset", StateValue::makeActionTriggerValue("Off", "On"), 0);
    m_frequency = createProperty("Frequency", jogValue(0.5f), 0);
    m_frequencyJog = createProperty("FrequencyJogWrapper", jogValue(0.0f), Observe);
    m_enable = createProperty("Enable", StateValue::makeTwoStateValue("Off", "On", false), 0);
    m_beatLength =
        createProperty("BeatLength", StateValue::fromQStringListWithIndex(-1, -1, {}, false), Keep);
    m_wetDry = createProperty("WetDry", jogValue(0.0f), 0);
    m_effectList->addObserver(this);
    m_effectJog->addObserver(this);
}

QN31FXControl::~QN31FXControl()
{
    m_effectList->removeObserver(this);
    m_effectJog->removeObserver(this);
}

void QN31FXControl::stateChanged(Property* property)
{
    if (property == m_effectList.get()) {
        showEffect();
    } else if (property == m_effectJog.get()) {
        const auto jog = translatorCast<IntegerTranslator>(m_effectJog);
        const auto list = translatorCast<StringListTranslator>(m_effectList);
        if (!jog || !list)
            return;
        const int count = int(effects().size());
        // The jog's value counts as a fraction of the list, and adding 0.5 before the cut to int
        // rounds to the nearest row. With 14 effects, 0.5 gives 0.5 * 13 + 0.5 = 7, Phaser, and
        // 1.0 gives 13, the last row.
        const int wanted = count < 2 ? 0 : int(double(jog->value()) * (count - 1) + 0.5);
        // Jog moves within one row must not select it again, as showEffect would recentre the jogs
        // and switch the effect off.
        if (wanted != list->currentIndex())
            list->setCurrentIndex(wanted);
    } else if (property == m_paramJog.get()) {
        const auto jog = translatorCast<NormalizedFloatTranslator>(m_paramJog);
        const auto value = translatorCast<NormalizedFloatTranslator>(m_paramValue);
        if (!jog || !value)
            return;
        const bool pattern = StateValue::stringText(m_paramName->currentValue()) == QLatin1String("Pattern");
        // For Pattern the factor is 0.625, so a full jog of 1.0 gives 0.625 and the middle gives
        // 0.3125.
        value->setValue(pattern ? float(double(jog->value()) * 0.0625 * 10.0) : jog->value());
    } else if (property == m_frequencyJog.get()) {
        const auto jog = translatorCast<NormalizedFloatTranslator>(m_frequencyJog);
        const auto frequency = translatorCast<NormalizedFloatTranslator>(m_frequency);
        if (!jog || !frequency)
            return;
        // A detent around the middle of the jog's travel.
        const float b = jog->unnormalized();
        // Each side of the detent spans 60 steps and covers half of the result, so there is no
        // jump at 60 or 67. A jog at 30 gives 0.25, 63.5 gives 0.5, 97 gives 0.75 and 127 gives
        // 1.0.
        const float value = b <= 60.0f   ? b / 60.0f * 0.5f
                            : b <= 67.0f ? 0.5f
                                         : 0.5f + (b - 67.0f) / 60.0f * 0.5f;
        frequency->setValue(value);
    }
}

void QN31FXControl::showEffect()
{
    const auto list = translatorCast<StringListTranslator>(m_effectList);
    const auto beats = translatorCast<StringListTranslator>(m_beatLength);
    if (!list || !beats)
        return;
    const std::vector<Effect>& table = effects();
    // The beat on show still belongs to the effect being left, so it is read before
    // m_currentEffect moves on and the list is replaced. The two groups need separate memories
    // because index 2 means 1/8 in the standard list but 32 in the Bit Crush list.
    const int shownBeat = beats->currentIndex();
    const bool wasBitCrush = m_currentEffect >= 0 && m_currentEffect < int(table.size()) &&
                             table[size_t(m_currentEffect)].name == kBitCrush;
    (wasBitCrush ? m_bitCrushBeatIndex : m_otherBeatIndex) = shownBeat;
    m_currentEffect = list->currentIndex();
    if (m_currentEffect < 0 || m_currentEffect >= int(table.size()))
        return;
    const Effect& effect = table[size_t(m_currentEffect)];
    m_twoStateParamName->translator()->setStringValue(effect.twoStateParameter);
    // The name has to be set before the jogs are recentred, because the m_paramJog branch of
    // stateChanged reads it to pick the scale.
    m_paramName->translator()->setStringValue(effect.parameter);
    for (const vey::refptr<Property>& jog : {m_paramJog, m_frequencyJog})
        if (const auto translator = translatorCast<NormalizedFloatTranslator>(jog))
            translator->setValue(0.5f);
    for (const vey::refptr<Property>& flag : {m_twoStateParam, m_enable})
        if (const auto translator = translatorCast<TwoStateTranslator>(flag))
            translator->toggleOff();
    // The default beat's position: 6 for "1" in the standard list, 0 for "8" in the Bit Crush
    // list. It is selected while nothing is remembered for the group.
    const int home = int(effect.beats.indexOf(effect.defaultBeat));
    const int remembered = effect.name == kBitCrush ? m_bitCrushBeatIndex : m_otherBeatIndex;
    // An effect without beats selects none, whatever was chosen for the others.
    const int selected = effect.beats.isEmpty() ? -1 : remembered >= 0 ? remembered : home;
    beats->setQStringListWithIndex(effect.beats, selected, home);
}
