#pragma once

#include "core/refcount/Refcounted.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlListProperty>

#include <vector>

class ColorTranslator;
class StateMap;
class StringTranslator;
class TwoStateTranslator;

// One performance pad of the one-screen player: what it shows (title, bar colour, state,
// highlight, flash) and what a press drives, all through the pad's engine properties.
class PadButtonModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool barVisible READ barVisible NOTIFY barVisibleChanged)
    Q_PROPERTY(QColor barColor READ barColor NOTIFY barColorChanged)
    Q_PROPERTY(bool state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool highlighted READ highlighted NOTIFY highlightedChanged)
    Q_PROPERTY(bool flash READ flash NOTIFY flashChanged)

public:
    PadButtonModel(const vey::refptr<StringTranslator>& title, const vey::refptr<TwoStateTranslator>& press,
                   const vey::refptr<TwoStateTranslator>& shift, const vey::refptr<ColorTranslator>& colour,
                   const vey::refptr<TwoStateTranslator>& state,
                   const vey::refptr<TwoStateTranslator>& highlight,
                   const vey::refptr<TwoStateTranslator>& flash);
    ~PadButtonModel() override;

    QString title() const { return m_title; }
    // A fixed label for pads whose title has no property (the manual-loop commands).
    void setTitle(const QString& title);
    bool barVisible() const;
    QColor barColor() const;
    bool state() const;
    bool highlighted() const;
    bool flash() const;

    bool shiftMode() const { return m_shift; }
    // No signal: the deck's shift button is what the skin shows.
    void setShiftMode(bool shift) { m_shift = shift; }

signals:
    void titleChanged();
    void barVisibleChanged();
    void barColorChanged();
    void stateChanged();
    void highlightedChanged();
    void flashChanged();
    void shiftModeChanged();

public slots:
    void onPressed();
    // A shifted pad sends its press again on release: shifted actions have no release edge.
    void onReleased();

private:
    vey::refptr<StringTranslator> m_titleTranslator;
    vey::refptr<TwoStateTranslator> m_press;
    vey::refptr<TwoStateTranslator> m_shiftPress;
    vey::refptr<ColorTranslator> m_colour;
    vey::refptr<TwoStateTranslator> m_state;
    vey::refptr<TwoStateTranslator> m_highlight;
    vey::refptr<TwoStateTranslator> m_flash;
    QString m_title;
    bool m_shift = false;
};

// The eight pads of one pad mode of a deck. The deck model activates the one it shows and
// deactivates the one it leaves, so that a mode can end what it started.
class PadsControlModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<PadButtonModel> padButtonList READ padButtonList NOTIFY padModelsChanged)

public:
    // `table` is one of the GUI pad-mode tables (padtables::GuiPadModel).
    PadsControlModel(StateMap* map, int deckIndex, int table, QObject* parent);
    ~PadsControlModel() override;

    QQmlListProperty<PadButtonModel> padButtonList();
    const QList<PadButtonModel*>& pads() const { return m_pads; }

signals:
    void padModelsChanged();

public slots:
    void onDeckShiftModeChanged(bool shiftMode);
    virtual void onActivated();
    virtual void onDeactivated();

protected:
    void buildPads(StateMap* map, int deckIndex, int table);

    const int m_deckNumber;

private:
    static void appendPad(QQmlListProperty<PadButtonModel>* list, PadButtonModel* pad);
    static int padCount(QQmlListProperty<PadButtonModel>* list);
    static PadButtonModel* padAt(QQmlListProperty<PadButtonModel>* list, int index);
    static void clearPads(QQmlListProperty<PadButtonModel>* list);

    QList<PadButtonModel*> m_pads;
};

class PadsControlModelCues : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelCues(StateMap* map, int deckIndex, QObject* parent);
};

// Leaving the mode cancels a loop region in play.
class PadsControlModelLoopRegions : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelLoopRegions(StateMap* map, int deckIndex, QObject* parent);
    ~PadsControlModelLoopRegions() override;
public slots:
    void onDeactivated() override;

private:
    vey::refptr<TwoStateTranslator> m_cancel;
};

// Leaving the mode drops a loop-in that has no loop-out yet.
class PadsControlModelManualLoops : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelManualLoops(StateMap* map, int deckIndex, QObject* parent);
    ~PadsControlModelManualLoops() override;
    // "HALVE", "DOUBLE", "<<", ">>", "IN", "OUT", "ENABLE", "RE-LOOP".
    void setFixedTitles();
public slots:
    void onDeactivated() override;

private:
    vey::refptr<TwoStateTranslator> m_loopInState;
    vey::refptr<TwoStateTranslator> m_deleteLoopIn;
};

class PadsControlModelAutoLoops : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelAutoLoops(StateMap* map, int deckIndex, QObject* parent);
};

// Leaving the mode releases every roll still held, latched ones too.
class PadsControlModelLoopRoll : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelLoopRoll(StateMap* map, int deckIndex, QObject* parent);
    ~PadsControlModelLoopRoll() override;
public slots:
    void onDeactivated() override;

private:
    std::vector<vey::refptr<TwoStateTranslator>> m_rolls;
};

// Both slicer modes (slice mode 0 free, 1 fixed): showing the mode switches the deck's slicer
// on in that mode, leaving it switches the slicer off.
class PadsControlModelSlicer : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelSlicer(StateMap* map, int deckIndex, int sliceMode, QObject* parent);
    ~PadsControlModelSlicer() override;
    int sliceMode() const { return m_sliceMode; }
public slots:
    void onActivated() override;
    void onDeactivated() override;

private:
    const int m_sliceMode;
    vey::refptr<TwoStateTranslator> m_active;
    vey::refptr<TwoStateTranslator> m_fixed;
};
