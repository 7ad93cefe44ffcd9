/*
 * Connects the mixer's faders, filter knobs and crossfader to translators in the state tree. No
 * position is cached: a read asks the translator, a write goes to it, and its valueChanged signal
 * is passed on so that QML reads again. Integer translators are used on two scales, value() for
 * the position and getUnnormalized() for the raw integer. Without a translator a control reads 0
 * and ignores writes and resets. Only the visible flags of the two panels are state of the models
 * themselves.
 */
#include "gui/models/MixerControlModel.h"

#include "gui/models/TranslatorLookup.h"

#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"

namespace {

float positionOf(const IntegerTranslator* t)
{
    return t ? t->value() : 0.0f;
}

// An equal value is not written, so a slider that echoes the position it was just given causes no
// second write. The comparison is exact: the smallest difference still writes.
void setPosition(IntegerTranslator* t, float value)
{
    if (t && value != t->value())
        t->setValue(value);
}

// Works in raw integers throughout, so the default needs no conversion to a position. With a
// default of 100, a level of 80 is set to 100 and a level of 100 is left alone.
void resetInteger(IntegerTranslator* t)
{
    if (!t)
        return;
    const int fallback = t->defaultInteger();
    if (fallback != t->getUnnormalized())
        t->setUnnormalized(fallback);
}

// QML can read this list but not change it, as no append or clear function is given. The property
// keeps just the list's address, so the list must live as long as the owner; callers pass a
// member. The lambdas capture nothing because they must convert to plain function pointers.
template <class T> QQmlListProperty<T> listOf(QObject* owner, QList<T*>* list)
{
    return QQmlListProperty<T>(
        owner, list, [](QQmlListProperty<T>* p) { return static_cast<QList<T*>*>(p->data)->size(); },
        [](QQmlListProperty<T>* p, int i) {
            const QList<T*>& l = *static_cast<QList<T*>*>(p->data);
            // With two entries, index 2 or -1 yields null, where QList::at() would be out of
            // range.
            return i >= 0 && i < l.size() ? l.at(i) : nullptr;
        });
}

} // namespace

UpfaderModel::UpfaderModel(QObject* parent, StateMap* map, const QString& path)
    : QObject(parent), m_level(solano::lookup<IntegerTranslator>(map, path))
{
    if (m_level)
        connect(m_level.get(), &IntegerTranslator::valueChanged, this, &UpfaderModel::valueChanged);
}

UpfaderModel::~UpfaderModel() = default;

float UpfaderModel::getValue() const
{
    return positionOf(m_level.get());
}

void UpfaderModel::setValue(float value)
{
    setPosition(m_level.get(), value);
}

void UpfaderModel::reset()
{
    resetInteger(m_level.get());
}

FilterControlModel::FilterControlModel(QObject* parent, StateMap* map, const QString& path)
    : QObject(parent), m_value(solano::lookup<NormalizedFloatTranslator>(map, path))
{
    if (m_value)
        connect(m_value.get(), &NormalizedFloatTranslator::valueChanged, this,
                &FilterControlModel::valueChanged);
}

FilterControlModel::~FilterControlModel() = default;

float FilterControlModel::getValue() const
{
    return m_value ? m_value->value() : 0.0f;
}

void FilterControlModel::setValue(float value)
{
    if (m_value && value != m_value->value())
        m_value->setValue(value, 0, 0);
}

void FilterControlModel::reset()
{
    // The default is on the same scale as value() here, so unlike the integer faders no raw value
    // is involved.
    if (m_value && m_value->value() != m_value->defaultValue())
        m_value->setValue(m_value->defaultValue(), 0, 0);
}

MixerControlModel::MixerControlModel(bool visible, const QList<UpfaderModel*>& upfaders,
                                     const QList<FilterControlModel*>& filters, QObject* parent)
    : QObject(parent), m_visible(visible), m_upfaders(upfaders), m_filters(filters)
{
}

void MixerControlModel::setVisible(bool val)
{
    if (val == m_visible)
        return;
    m_visible = val;
    emit visibleChanged(m_visible);
}

void MixerControlModel::toggleVisible()
{
    // A toggle is a change by definition, so it signals without the comparison setVisible() needs.
    m_visible = !m_visible;
    emit visibleChanged(m_visible);
}

QQmlListProperty<UpfaderModel> MixerControlModel::getUpfaders()
{
    return listOf(this, &m_upfaders);
}

QQmlListProperty<FilterControlModel> MixerControlModel::getFilters()
{
    return listOf(this, &m_filters);
}

CrossfaderControlModel::CrossfaderControlModel(bool visible, const vey::refptr<IntegerTranslator>& position,
                                               QObject* parent)
    : QObject(parent), m_visible(visible), m_position(position)
{
    if (m_position)
        connect(m_position.get(), &IntegerTranslator::valueChanged, this,
                &CrossfaderControlModel::valueChanged);
}

CrossfaderControlModel::~CrossfaderControlModel() = default;

float CrossfaderControlModel::value() const
{
    return positionOf(m_position.get());
}

void CrossfaderControlModel::setVisible(bool value)
{
    if (value == m_visible)
        return;
    m_visible = value;
    emit visibleChanged(m_visible);
}

void CrossfaderControlModel::setValue(float value)
{
    setPosition(m_position.get(), value);
}

void CrossfaderControlModel::toggleVisible()
{
    m_visible = !m_visible;
    emit visibleChanged(m_visible);
}

void CrossfaderControlModel::reset()
{
    resetInteger(m_position.get());
}
