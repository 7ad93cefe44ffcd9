/*
 * Draws a riser curve as one textured rectangle whose look comes entirely from material
 * parameters. Property setters on the GUI side store a value and call update(); the scene graph
 * then calls updatePaintNode(), which copies the stored values into the node's two materials and
 * resizes the rectangle. While the item is shown, a timer moves the highlight phase and requests a
 * repaint with each tick.
 */
#include "gui/waveform/RiserCurveItem.h"

#include "gui/waveform/WaveFormMaterials.h"

#include <QSGGeometryNode>
#include <QTimer>

#include <cmath>

// The geometry is a member, so OwnsGeometry must not be set: Qt would delete memory that was never
// allocated on its own. The two materials are separate objects because each ownership flag deletes
// its own pointer; one shared material would be deleted twice.
class RiserNode : public QSGGeometryNode
{
public:
    RiserNode() : geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
    {
        QSGGeometry::updateTexturedRectGeometry(&geometry, QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1));
        setGeometry(&geometry);
        setMaterial(new RiserCurveMaterial);
        setOpaqueMaterial(new RiserCurveMaterial);
        setFlag(OwnsMaterial, true);
        setFlag(OwnsOpaqueMaterial, true);
    }
    ~RiserNode() override = default;

    QSGGeometry geometry;
    QRectF rect;
};

RiserCurveItem::RiserCurveItem(QQuickItem* parent) : QQuickItem(parent), m_timer(new QTimer(this))
{
    // Without this flag Qt never calls updatePaintNode().
    setFlag(ItemHasContents, true);
    m_timer->setInterval(10);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &RiserCurveItem::changeAnimation);
}

RiserCurveItem::~RiserCurveItem()
{
    delete m_timer;
}

// Writing an equal value neither signals nor repaints, which also ends QML binding loops between
// two properties.
#define RISER_SETTER(Name, Type, member, signal)                                                             \
    void RiserCurveItem::Name(Type value)                                                                    \
    {                                                                                                        \
        if (value == member)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        emit signal();                                                                                       \
        update();                                                                                            \
    }

RISER_SETTER(setLengthOfRise, float, m_lengthOfRise, lengthOfRiseChanged)
RISER_SETTER(setBaseColor, const QColor&, m_baseColor, baseColorChanged)
RISER_SETTER(setFadeColor, const QColor&, m_fadeColor, fadeColorChanged)
RISER_SETTER(setCurve, float, m_curve, curveChanged)
RISER_SETTER(setPosition, float, m_position, positionChanged)
RISER_SETTER(setStart, float, m_start, startChanged)
RISER_SETTER(setEnd, float, m_end, endChanged)
RISER_SETTER(setStartEndInverted, int, m_startEndInverted, startEndInvertedChanged)
RISER_SETTER(setFadeOutAmount, float, m_fadeOutAmount, fadeOutAmountChanged)
#undef RISER_SETTER

void RiserCurveItem::setAmountOfSecondsVisible(float value)
{
    // No equality test here, unlike the macro's setters: an unchanged value signals and repaints
    // as well.
    m_amountOfSecondsVisible = value;
    emit amountOfSecondsVisibleChanged();
    update();
}

void RiserCurveItem::setShow(int value)
{
    if (value == m_show)
        return;
    m_show = value;
    emit showChanged();
    update();
    // Any nonzero value counts as shown. Stopping leaves m_phase where it is, so the sweep resumes
    // from there the next time.
    if (m_show != 0)
        m_timer->start();
    else
        m_timer->stop();
}

bool RiserCurveItem::isAnimating() const
{
    return m_timer->isActive();
}

void RiserCurveItem::changeAnimation()
{
    // At 0.01 a tick and 10 ms between ticks, one crossing from 0 to 1 takes about a second. A
    // step past an end is clamped to it: 0.995 + 0.01 becomes 1, and the step turns negative.
    // Setting the sign through fabs, rather than flipping it, makes the next step point inwards
    // whatever the sign was.
    const float x = m_phase + m_step;
    if (x > 1.0f) {
        m_phase = 1.0f;
        m_step = -std::fabs(m_step);
    } else if (x < 0.0f) {
        m_phase = 0.0f;
        m_step = std::fabs(m_step);
    } else {
        m_phase = x;
    }
    update();
}

void RiserCurveItem::curveParameters(float curve, float& A, float& maxi, float& A_inv, float& maxi_inv,
                                     float& inverted)
{
    // The two sets mirror each other around 0.5. For 0.505, A is 0.2 + 1e7 * 0.01^3 = 10.2 and
    // maxi is ln(11.2), about 2.42, while A_inv is -9.8 and its logarithm is NaN. The sign of
    // inverted tells the sides apart: negative above 0.5, where the first set is the finite one.
    // Close to 0.5 both are finite.
    const double c = double(curve);
    const double a = 0.2 + 1e7 * std::pow((c - 0.5) * 2.0, 3.0);
    const double aInv = 0.2 + 1e7 * std::pow(1.0 - 2.0 * c, 3.0);
    A = float(a);
    maxi = float(std::log(a + 1.0));
    A_inv = float(aInv);
    maxi_inv = float(std::log(aInv + 1.0));
    inverted = float(0.5 - c);
}

const RiserCurveMaterial* RiserCurveItem::material() const
{
    return m_node ? static_cast<const RiserCurveMaterial*>(m_node->material()) : nullptr;
}

QSGNode* RiserCurveItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    // The scene graph owns the returned node and passes null once it has dropped it, so m_node
    // must not be reused then.
    if (!m_node || !oldNode)
        m_node = new RiserNode;
    // Qt uses the opaque material at full opacity and the other one below that, so both need the
    // same values or the curve would change as the item fades.
    for (QSGMaterial* m : {m_node->material(), m_node->opaqueMaterial()}) {
        auto* material = static_cast<RiserCurveMaterial*>(m);
        curveParameters(m_curve, material->A, material->maxi, material->A_inv, material->maxi_inv,
                        material->inverted);
        material->fadeOutAmount = m_fadeOutAmount;
        material->start = m_start;
        material->end = m_end;
        material->position = m_position;
        material->show = m_show;
        material->startEndInverted = m_startEndInverted;
        material->time = m_phase;
        material->lengthOfDisplay = m_amountOfSecondsVisible;
        material->lengthOfRise = m_lengthOfRise;
        material->baseColor = m_baseColor;
        material->fadeColor = m_fadeColor;
    }
    // The materials are edited in place and their pointers stay the same, so the renderer has to
    // be told.
    m_node->markDirty(QSGNode::DirtyForceUpdate | QSGNode::DirtyMaterial);
    m_node->rect = QRectF(0, 0, width(), height());
    QSGGeometry::updateTexturedRectGeometry(&m_node->geometry, m_node->rect, QRectF(0, 0, 1, 1));
    m_node->markDirty(QSGNode::DirtyGeometry);
    return m_node;
}
