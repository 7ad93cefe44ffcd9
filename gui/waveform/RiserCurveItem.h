/*
 * Declares a Qt Quick item whose properties are plain stored values, picked up by the next
 * updatePaintNode() call. The setters touch the item's own members and leave the node alone,
 * because the node and its materials belong to the scene graph. setShow() additionally controls
 * the timer that drives changeAnimation().
 */
#pragma once

#include <QColor>
#include <QQuickItem>

class QTimer;
class RiserCurveMaterial;

// The rising curve of a riser effect: drawn per pixel by its fragment program; the item forwards
// its properties and a highlight phase that sweeps back and forth while the effect is shown.
class RiserCurveItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(float amountOfSecondsVisible READ amountOfSecondsVisible WRITE setAmountOfSecondsVisible NOTIFY
                   amountOfSecondsVisibleChanged)
    Q_PROPERTY(float lengthOfRise READ lengthOfRise WRITE setLengthOfRise NOTIFY lengthOfRiseChanged)
    Q_PROPERTY(QColor baseColor READ baseColor WRITE setBaseColor NOTIFY baseColorChanged)
    Q_PROPERTY(QColor fadeColor READ fadeColor WRITE setFadeColor NOTIFY fadeColorChanged)
    Q_PROPERTY(float curve READ curve WRITE setCurve NOTIFY curveChanged)
    Q_PROPERTY(float position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(float start READ start WRITE setStart NOTIFY startChanged)
    Q_PROPERTY(float end READ end WRITE setEnd NOTIFY endChanged)
    Q_PROPERTY(int show READ show WRITE setShow NOTIFY showChanged)
    Q_PROPERTY(
        int startEndInverted READ startEndInverted WRITE setStartEndInverted NOTIFY startEndInvertedChanged)
    Q_PROPERTY(float fadeOutAmount READ fadeOutAmount WRITE setFadeOutAmount NOTIFY fadeOutAmountChanged)

public:
    explicit RiserCurveItem(QQuickItem* parent = nullptr);
    ~RiserCurveItem() override;

    float amountOfSecondsVisible() const { return m_amountOfSecondsVisible; }
    // Signals and repaints even when the value is unchanged.
    void setAmountOfSecondsVisible(float value);
    float lengthOfRise() const { return m_lengthOfRise; }
    void setLengthOfRise(float value);
    QColor baseColor() const { return m_baseColor; }
    void setBaseColor(const QColor& value);
    QColor fadeColor() const { return m_fadeColor; }
    void setFadeColor(const QColor& value);
    float curve() const { return m_curve; }
    // 0.5 is the turning point: curveParameters() swaps the roles of its two parameter sets on
    // either side of it.
    void setCurve(float value);
    float position() const { return m_position; }
    void setPosition(float value);
    float start() const { return m_start; }
    void setStart(float value);
    float end() const { return m_end; }
    void setEnd(float value);
    int show() const { return m_show; }
    // Zero stops the highlight timer, a change to another value starts it.
    void setShow(int value);
    int startEndInverted() const { return m_startEndInverted; }
    void setStartEndInverted(int value);
    float fadeOutAmount() const { return m_fadeOutAmount; }
    void setFadeOutAmount(float value);

    // Stays within 0 to 1; changeAnimation() clamps it at both ends.
    float animationPhase() const { return m_phase; }
    // Signed: positive while the phase rises, negative while it falls.
    float animationStep() const { return m_step; }
    // Reports the timer's state, so it is false until setShow() gets a nonzero value.
    bool isAnimating() const;
    // What the last frame gave the program (render thread state, for tests).
    const RiserCurveMaterial* material() const;
    // The curve parameters of a curve setting: A, maxi (double precision, stored as float).
    static void curveParameters(float curve, float& A, float& maxi, float& A_inv, float& maxi_inv,
                                float& inverted);

signals:
    void amountOfSecondsVisibleChanged();
    void lengthOfRiseChanged();
    void baseColorChanged();
    void fadeColorChanged();
    void curveChanged();
    void positionChanged();
    void startChanged();
    void endChanged();
    void showChanged();
    void startEndInvertedChanged();
    void fadeOutAmountChanged();

public slots:
    // Advances the phase by one step and requests a repaint; normally called by the timer, but a
    // direct call moves it just the same.
    void changeAnimation();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    float m_amountOfSecondsVisible = 12.0f;
    float m_lengthOfRise = 12.0f;
    QColor m_baseColor{255, 0, 0, 255};
    QColor m_fadeColor{127, 0, 127, 255};
    // Slightly above 0.5, so the first parameter set is the finite one by default.
    float m_curve = 0.505f;
    float m_position = 0.0f;
    float m_start = 0.0f;
    float m_end = 0.7f;
    // Matches the timer, which the constructor leaves stopped; starting from another value would
    // make the first setShow() with that value return early without starting it.
    int m_show = 0;
    int m_startEndInverted = 0;
    float m_fadeOutAmount = 0.0f;
    float m_phase = 0.0f;
    float m_step = 0.01f;
    QTimer* m_timer;
    // Owned by the scene graph, not by the item, so the destructor leaves it alone. Null until the
    // first frame.
    class RiserNode* m_node = nullptr;
};
