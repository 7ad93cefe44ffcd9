/*
 * Mirrors one channel's effect section from engine properties into values that QML reads. The
 * constructor binds observers whose callbacks call the setters, and these store the value and emit
 * a signal only when it differs. The selection setters also steer a countdown: turning the knob or
 * opening the list starts it, touch or press stops it, and update, which has to be called
 * regularly, confirms the choice once the time is up. Two properties are written back, Select to
 * confirm and Selecting to close the list. The single view overrides colour and confirmation to
 * cover both channels.
 */
#include "gui/views/EmbeddedDJFxView.h"

#include "gui/views/SplashScreenController.h"

#include "core/statetree/StateMap.h"
#include "translators/ColorTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"

EmbeddedDJFxParameter::EmbeddedDJFxParameter(const QString& label, bool hasLed, QObject* parent)
    : EmbeddedDJFxParameterInterface(parent), m_label(label), m_hasLed(hasLed)
{
}

void EmbeddedDJFxParameter::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    emit labelChanged(label);
}

void EmbeddedDJFxParameter::setValue(const QVariant& value)
{
    if (value == m_value)
        return;
    m_value = value;
    // Sends what value() answers, not the argument: while the parameter is unset that is an
    // invalid QVariant, and the stored value waits for isSet to return.
    emit valueChanged(this->value());
}

void EmbeddedDJFxParameter::setHasLed(bool hasLed)
{
    if (hasLed == m_hasLed)
        return;
    m_hasLed = hasLed;
    emit hasLedChanged(hasLed);
}

void EmbeddedDJFxParameter::setLedOn(bool ledOn)
{
    if (ledOn == m_ledOn)
        return;
    m_ledOn = ledOn;
    // An unset parameter reports its LED off, so this can send false for a stored true.
    emit ledOnChanged(this->ledOn());
}

void EmbeddedDJFxParameter::setIsSet(bool isSet)
{
    if (isSet == m_isSet)
        return;
    m_isSet = isSet;
    emit isSetChanged(isSet);
    // value() and ledOn() both depend on isSet, so their readers must hear of the change although
    // the stored members stayed the same.
    emit valueChanged(value());
    emit ledOnChanged(ledOn());
}

namespace {

using BoolObserver = PropertyObserver<TwoStateTranslator, bool, &TwoStateTranslator::state>;
using TextObserver = PropertyObserver<Translator, QString, &Translator::string>;
using EntriesObserver = PropertyObserver<StringListTranslator, QStringList, &StringListTranslator::entries>;
using IntObserver = PropertyObserver<IntegerTranslator, int, &IntegerTranslator::getUnnormalized>;
using FloatObserver = PropertyObserver<NormalizedFloatTranslator, float, &NormalizedFloatTranslator::value>;
using ColorObserver = PropertyObserver<ColorTranslator, QColor, &ColorTranslator::color>;

} // namespace

EmbeddedDJFxView::EmbeddedDJFxView(StateMap* map, int channel, Clock clock, QObject* parent)
    : EmbeddedDJFxViewInterface(parent), m_channel(channel), m_label(QStringLiteral("FX %1").arg(channel)),
      m_clock(clock ? std::move(clock) : Clock(&SplashScreenController::steadyNow)),
      m_select(new EmbeddedDJFxParameter(QStringLiteral("FX SELECT"), false, this)),
      m_variant1(new EmbeddedDJFxParameter(QStringLiteral("BEAT"), true, this)),
      m_variant2(new EmbeddedDJFxParameter(QStringLiteral("AMOUNT"), true, this)),
      m_wetDry(new EmbeddedDJFxParameter(QStringLiteral("WET/DRY"), false, this))
{
    // For channel 2 and the name Active, own() looks up /Engine/Mixer/Channel2/DJFx/Active.
    const QString fx = QStringLiteral("/Engine/Mixer/Channel%1/DJFx/").arg(channel);
    const auto find = [map](const QString& path) { return map->findProperty(path); };
    const auto own = [&](const char* name) { return find(fx + QLatin1String(name)); };
    // Callbacks arrive on this object's thread, whichever thread wrote the engine property.
    const auto bind = [this](vey::refptr<vey::refcounted> binding) { m_bindings.push_back(std::move(binding)); };

    m_selectSetter = vey::makeRefcounted<TwoStateSetter>(own("Select"));
    m_selectingSetter = vey::makeRefcounted<TwoStateSetter>(own("Selecting"));
    bind(vey::makeRefcounted<BoolObserver>(own("Active"), [this](bool on) { setEnabled(on); }, true, this));
    // Both channels' assignments and deck colours are bound whichever channel this view shows,
    // since the single view's colour depends on all four.
    bind(vey::makeRefcounted<BoolObserver>(find(QStringLiteral("/Engine/Mixer/Channel1/DJFx/Assigned")),
                          [this](bool on) { setAssignedToChannel1(on); }, true, this));
    bind(vey::makeRefcounted<BoolObserver>(find(QStringLiteral("/Engine/Mixer/Channel2/DJFx/Assigned")),
                          [this](bool on) { setAssignedToChannel2(on); }, true, this));
    bind(vey::makeRefcounted<ColorObserver>(find(QStringLiteral("/Engine/Deck1/Color")),
                           [this](const QColor& c) { setChannel1Color(c); }, true, this));
    bind(vey::makeRefcounted<ColorObserver>(find(QStringLiteral("/Engine/Deck2/Color")),
                           [this](const QColor& c) { setChannel2Color(c); }, true, this));
    bind(vey::makeRefcounted<IntObserver>(own("PreselectIndex"), [this](int i) { setSelectionIndex(i); }, true, this));
    bind(vey::makeRefcounted<BoolObserver>(own("Selecting"), [this](bool on) { setSelectionPopoutVisible(on); }, true, this));
    bind(vey::makeRefcounted<BoolObserver>(own("SelectTouched"), [this](bool on) { setSelectTouched(on); }, true, this));
    bind(vey::makeRefcounted<BoolObserver>(own("SelectPressed"), [this](bool on) { setSelectPressed(on); }, true, this));
    bind(vey::makeRefcounted<TextObserver>(own("VariantFirstParameter"), [this](const QString& s) { setVariantParameter1Label(s); },
                          true, this));
    bind(vey::makeRefcounted<TextObserver>(own("VariantSecondParameter"),
                          [this](const QString& s) { setVariantParameter2Label(s); }, true, this));
    bind(vey::makeRefcounted<BoolObserver>(own("Knob2Target"),
                          [this](bool second) {
                              m_variant1->setLedOn(!second);
                              m_variant2->setLedOn(second);
                          },
                          true, this));
    // Type is observed twice: its text names the chosen effect, its entries fill the list.
    bind(vey::makeRefcounted<TextObserver>(own("Type"), [this](const QString& s) { m_select->setValue(s); }, true, this));
    bind(vey::makeRefcounted<EntriesObserver>(own("Type"), [this](const QStringList& names) { setEffectsNames(names); }, true, this));
    bind(vey::makeRefcounted<TextObserver>(own("Rate"), [this](const QString& s) { m_variant1->setValue(s); }, true, this));
    bind(vey::makeRefcounted<FloatObserver>(own("Amount"), [this](float v) { m_variant2->setValue(double(v)); }, true, this));
    bind(vey::makeRefcounted<FloatObserver>(own("Mix"), [this](float v) { m_wetDry->setValue(double(v)); }, true, this));
    // Closing the dialogs closes an open effect list too.
    bind(vey::makeRefcounted<BoolObserver>(find(QStringLiteral("/GUI/CloseDialogs")),
                          [this](bool) {
                              // Either value of the property closes the list, as the callback
                              // ignores its argument; it writes Selecting and leaves
                              // m_popoutVisible to that property's observer.
                              if (m_popoutVisible)
                                  m_selectingSetter->set(false);
                          },
                          false, this));
}

EmbeddedDJFxView::~EmbeddedDJFxView()
{
    // m_bindings is declared before the state its callbacks use, so by itself it would be
    // destroyed after that state. Clearing it first drops the observers while the members they
    // write are still whole.
    m_bindings.clear();
}

void EmbeddedDJFxView::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged(enabled);
    updateColor();
}

void EmbeddedDJFxView::setAssignedToChannel1(bool assigned)
{
    if (assigned == m_assigned1)
        return;
    m_assigned1 = assigned;
    emit assignedToChannel1Changed(assigned);
    updateColor();
}

void EmbeddedDJFxView::setAssignedToChannel2(bool assigned)
{
    if (assigned == m_assigned2)
        return;
    m_assigned2 = assigned;
    emit assignedToChannel2Changed(assigned);
    updateColor();
}

void EmbeddedDJFxView::setChannel1Color(const QColor& color)
{
    if (color == m_channel1Color)
        return;
    m_channel1Color = color;
    emit channel1ColorChanged(color);
    updateColor();
}

void EmbeddedDJFxView::setChannel2Color(const QColor& color)
{
    if (color == m_channel2Color)
        return;
    m_channel2Color = color;
    emit channel2ColorChanged(color);
    updateColor();
}

void EmbeddedDJFxView::setEffectsNames(const QStringList& names)
{
    if (names == m_effectsNames)
        return;
    m_effectsNames = names;
    emit effectsNamesChanged(names);
}

void EmbeddedDJFxView::restartTimer()
{
    m_timerRunning = true;
    m_timerStart = m_clock();
}

void EmbeddedDJFxView::setSelectionIndex(int index)
{
    if (index != m_selectionIndex) {
        m_selectionIndex = index;
        emit selectionIndexChanged(index);
    }
    // Runs even for an unchanged index, so a report of the same entry still extends the time. A
    // touched knob holds the countdown off until it is released.
    if (m_popoutVisible && !m_selectTouched)
        restartTimer();
}

void EmbeddedDJFxView::setSelectionPopoutVisible(bool visible)
{
    if (visible != m_popoutVisible) {
        m_popoutVisible = visible;
        emit selectionPopoutVisibleChanged(visible);
    }
    if (m_popoutVisible && !m_selectTouched)
        restartTimer();
}

void EmbeddedDJFxView::setSelectTouched(bool touched)
{
    // Stored even while the list is closed, because the index and pop-out setters consult it when
    // the list opens.
    m_selectTouched = touched;
    if (!m_popoutVisible)
        return;
    if (touched)
        m_timerRunning = false;
    else
        restartTimer();
}

void EmbeddedDJFxView::setSelectPressed(bool pressed)
{
    m_selectPressed = pressed;
    // Letting go starts nothing here; with the list open, the countdown resumes at the next index
    // report or when the touch ends.
    if (pressed)
        m_timerRunning = false;
}

void EmbeddedDJFxView::setVariantParameter1Label(const QString& label)
{
    // "-": the effect has no such parameter.
    m_variant1->setLabel(label == QLatin1String("-") ? QStringLiteral("BEATS") : label);
    // With a dash the knob keeps a readable label, but value() turns invalid and ledOn() false; a
    // real name brings the stored value and LED back.
    m_variant1->setIsSet(label != QLatin1String("-"));
}

void EmbeddedDJFxView::setVariantParameter2Label(const QString& label)
{
    m_variant2->setLabel(label == QLatin1String("-") ? QStringLiteral("AMOUNT") : label);
    m_variant2->setIsSet(label != QLatin1String("-"));
}

void EmbeddedDJFxView::update()
{
    // The clock counts nanoseconds, so dividing by 1e6 gives milliseconds: a difference of
    // 1,500,000,000 is 1500 ms and passes, 999,000,000 is 999 ms and returns.
    if (!m_timerRunning || double(m_clock() - m_timerStart) / 1e6 < PopoutTimeoutMs)
        return;
    // Cleared first so that one countdown confirms once, however often update is called
    // afterwards.
    m_timerRunning = false;
    confirmSelection();
}

void EmbeddedDJFxView::confirmSelection()
{
    // Only Select is written; m_popoutVisible changes when the Selecting observer reports it.
    m_selectSetter->set(true);
}

QColor EmbeddedDJFxView::colorFor() const
{
    return m_channel == 1 ? m_channel1Color : m_channel2Color;
}

// Compares the result, not the inputs, so a change to the other deck's colour emits nothing when
// this view does not show it.
void EmbeddedDJFxView::updateColor()
{
    const QColor color = colorFor();
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged(color);
}

// Built as channel 1, so knobs, list and countdown follow that channel's properties; channel 2
// adds its assignment, deck colour and Select.
EmbeddedDJFxSingleView::EmbeddedDJFxSingleView(StateMap* map, Clock clock, QObject* parent)
    : EmbeddedDJFxView(map, 1, std::move(clock), parent),
      m_channel2Select(vey::makeRefcounted<TwoStateSetter>(map->findProperty("/Engine/Mixer/Channel2/DJFx/Select")))
{
    // The base could not ask for this colour while it was being built.
    updateColor();
}

QColor EmbeddedDJFxSingleView::colorFor() const
{
    // Inequality means exactly one is assigned: true and false give the first deck's colour, false
    // and true the second's; both or neither fall through to white.
    if (assignedToChannel1() != assignedToChannel2())
        return assignedToChannel1() ? channel1Color() : channel2Color();
    return Qt::white;
}

void EmbeddedDJFxSingleView::confirmSelection()
{
    EmbeddedDJFxView::confirmSelection();
    // Both channels receive the confirmation, whatever their assignment.
    m_channel2Select->set(true);
}
