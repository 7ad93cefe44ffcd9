/*
 * QML-facing models for the on-screen mixer and the crossfader. Each fader or knob model wraps one
 * translator, and the panel model groups them into lists and adds a visible flag. The valueChanged
 * signals carry no value, so a listener calls the getter to learn the new position. Hiding a panel
 * changes only its flag; the controls stay connected and can still be read and written.
 */
#pragma once

#include "core/refcount/Refcounted.h"

#include <QList>
#include <QObject>
#include <QQmlListProperty>

class IntegerTranslator;
class NormalizedFloatTranslator;
class StateMap;

// One mixer channel's fader, over its Integer volume level, as a position in 0..1.
class UpfaderModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float value READ getValue NOTIFY valueChanged)

public:
    // The path is used as given, so the caller has already put the channel number into it.
    UpfaderModel(QObject* parent, StateMap* map, const QString& path);
    ~UpfaderModel() override;

signals:
    void valueChanged();

public slots:
    float getValue() const;
    // The value property has no WRITE, so QML cannot assign to it and moves the fader by calling
    // this slot. FilterControlModel allows both ways.
    void setValue(float value);
    void reset();

private:
    vey::refptr<IntegerTranslator> m_level;
};

// One mixer channel's sweep filter knob.
class FilterControlModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float value READ getValue WRITE setValue NOTIFY valueChanged)

public:
    FilterControlModel(QObject* parent, StateMap* map, const QString& path);
    ~FilterControlModel() override;

signals:
    void valueChanged();

public slots:
    float getValue() const;
    void setValue(float value);
    void reset();

private:
    vey::refptr<NormalizedFloatTranslator> m_value;
};

// The on-screen mixer panel: channels 1 and 2, whatever the number of decks.
class MixerControlModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ getVisible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(QQmlListProperty<UpfaderModel> upfaders READ getUpfaders NOTIFY upfadersChanged)
    Q_PROPERTY(QQmlListProperty<FilterControlModel> filters READ getFilters NOTIFY filtersChanged)

public:
    MixerControlModel(bool visible, const QList<UpfaderModel*>& upfaders,
                      const QList<FilterControlModel*>& filters, QObject* parent);

signals:
    void visibleChanged(bool visible);
    void upfadersChanged();
    void filtersChanged();

public slots:
    bool getVisible() const { return m_visible; }
    void setVisible(bool val);
    void toggleVisible();
    QQmlListProperty<UpfaderModel> getUpfaders();
    QQmlListProperty<FilterControlModel> getFilters();

private:
    bool m_visible;
    // Plain pointers that this class never deletes; the models' lifetime rests with their QObject
    // parent. The order is the channel order, so entry 0 is channel 1.
    QList<UpfaderModel*> m_upfaders;
    QList<FilterControlModel*> m_filters;
};

// The crossfader panel over "/Engine/Mixer/CrossfaderPosition".
class CrossfaderControlModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)

public:
    // Takes the translator itself, not a path, so the lookup is the caller's job. Null is accepted
    // and gives a crossfader that stays at 0.
    CrossfaderControlModel(bool visible, const vey::refptr<IntegerTranslator>& position, QObject* parent);
    ~CrossfaderControlModel() override;

    bool visible() const { return m_visible; }
    float value() const;

signals:
    void visibleChanged(bool visible);
    void valueChanged();

public slots:
    void setVisible(bool value);
    void setValue(float value);
    void toggleVisible();
    void reset();

private:
    bool m_visible;
    vey::refptr<IntegerTranslator> m_position;
};
