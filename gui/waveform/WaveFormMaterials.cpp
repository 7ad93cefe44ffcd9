/*
 * Feeds the scene graph the GPU side of the waveform items: each material hands out a type and a
 * shader, and each shader copies its material's fields into uniforms and texture units. Qt first
 * calls createShader, then asks the shader for its sources and attribute names, then initialize
 * looks up uniform locations, and updateState runs for draws with the new and the previous
 * material. State carries over between draws, since uniform values stay in the program and
 * textures stay bound to their units, so several updates skip what has not changed. Source texts
 * sit in one mutex-guarded cache for the life of the process. The GL calls made through
 * currentFunctions need a current context and are left out without one.
 */
#include "gui/waveform/WaveFormMaterials.h"

#include <QFile>
#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVector4D>
#include <QtGlobal>

#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace waveform {

// The returned pointer stays valid after the lock is released: entries are never erased or
// changed, and a std::map does not move its nodes when others are added. The key is the path
// alone, so the fragment flag of the first call for a path settles the stored text.
const char* shaderSource(const char* path, bool fragment)
{
    static std::mutex mutex;
    static std::map<std::string, QByteArray> sources;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = sources.find(path);
    if (found != sources.end())
        return found->second.constData();
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Resource missing!");
    QByteArray text = file.readAll();
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // The extension line has to precede the shader's other code, hence prepend. Without a current
    // context the text is kept as read.
    if (fragment && context && context->isOpenGLES())
        text.prepend(
            "#extension GL_OES_standard_derivatives: enable\nprecision highp float;\nprecision highp int;\n");
    return sources.emplace(path, text).first->second.constData();
}

// Qt binds each name to the attribute location equal to its index, so vertexPosition is 0 and
// vertexTexCoord is 1, and the geometry must list its attributes in that order. The nullptr ends
// the list.
const char* const* waveformAttributeNames()
{
    static const char* const names[] = {"vertexPosition", "vertexTexCoord", nullptr};
    return names;
}

// A null dirtyMatrix means the program's matrix is still current. A null previous material forces
// all the marker fields out, because nothing is known then about what the program holds.
void updateBeatUniforms(UniformSink& sink, const BeatUniforms& uniforms, const QMatrix4x4* dirtyMatrix,
                        bool opacityDirty, const WaveFormBeatMaterial& material,
                        const WaveFormBeatMaterial* previous)
{
    if (dirtyMatrix)
        sink.setMatrix(uniforms.matrix, *dirtyMatrix);
    if (opacityDirty)
        sink.setFloat(uniforms.opacity, 1.0f);
    const WaveFormBeatMaterial& m = material;
    // Returning early relies on the program still holding the previous marker's values. The gap
    // size needs no test of its own, as it follows from isDownBeat alone.
    if (previous && previous->isDownBeat == m.isDownBeat && previous->isManualAnchor == m.isManualAnchor &&
        previous->markerWidth == m.markerWidth && previous->markerLineWidth == m.markerLineWidth &&
        previous->markerColor == m.markerColor)
        return;
    sink.setInt(uniforms.isDownBeat, m.isDownBeat ? 1 : 0);
    sink.setInt(uniforms.isManualAnchor, m.isManualAnchor ? 1 : 0);
    const QColor& c = m.markerColor;
    sink.setVector(uniforms.markerColor,
                   QVector4D(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())));
    sink.setFloat(uniforms.markerWidth, m.markerWidth);
    sink.setFloat(uniforms.markerLineWidth, m.markerLineWidth);
    // The caps cover the outer 27 % of each half on a downbeat, 16 % on any other beat.
    sink.setFloat(uniforms.markerLineGapSize, m.isDownBeat ? 0.73f : 0.84f);
    sink.setFloat(uniforms.markerSmoothPower, m.markerSmoothPower);
}

} // namespace waveform

namespace {

QOpenGLFunctions* currentFunctions()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->functions() : nullptr;
}

// Sends the four channels as floats from 0 to 1, with alpha not multiplied in: (127, 0, 127, 255)
// becomes about (0.498, 0, 0.498, 1).
void setColour(QOpenGLShaderProgram* program, int location, const QColor& c)
{
    program->setUniformValue(
        location, QVector4D(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())));
}

// Binds a texture unless the previous material drew with the same one.
void bindUnlessSame(QSGTexture* texture, QSGTexture* previous)
{
    // A null texture leaves the active unit's binding as it was; a caller that wants it cleared
    // must do so itself.
    if (!texture)
        return;
    // The texture is still bound here, but its filter or wrap settings may have changed since, so
    // those are brought up to date. This acts on the active texture unit, which the caller has to
    // select first.
    if (previous && previous->textureId() == texture->textureId())
        texture->updateBindOptions();
    else
        texture->bind();
}

// Common part of the programs: sources by path, attribute names and the matrix uniform. A subclass
// that overrides initialize must call this one before it can use updateMatrix, or m_matrix stays
// -1 and the write is ignored.
class WaveFormShaderBase : public QSGMaterialShader
{
public:
    WaveFormShaderBase(const char* vertex, const char* fragment)
        : m_vertexPath(vertex), m_fragmentPath(fragment)
    {
    }
    char const* const* attributeNames() const override { return waveform::waveformAttributeNames(); }

protected:
    const char* vertexShader() const override { return waveform::shaderSource(m_vertexPath, false); }
    const char* fragmentShader() const override { return waveform::shaderSource(m_fragmentPath, true); }
    void initialize() override { m_matrix = program()->uniformLocation("matrix"); }
    void updateMatrix(const RenderState& state)
    {
        // The uniform keeps its value in the program, so it is sent only when Qt reports a change.
        if (state.isMatrixDirty())
            program()->setUniformValue(m_matrix, state.combinedMatrix());
    }

    int m_matrix = -1;

private:
    // Only the pointers are stored, so the paths must outlive the shader; the callers here pass
    // string literals.
    const char* m_vertexPath;
    const char* m_fragmentPath;
};

class WaveFormTileShader : public WaveFormShaderBase
{
public:
    WaveFormTileShader()
        : WaveFormShaderBase(":/Shader/WaveForm/WaveFormTile.vs", ":/Shader/WaveForm/WaveFormTile.ps")
    {
    }
    void initialize() override
    {
        WaveFormShaderBase::initialize();
        m_tileTexture = program()->uniformLocation("tileTexture");
    }
    void updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override
    {
        updateMatrix(state);
        // A sampler uniform takes the number of a texture unit, not a texture id.
        program()->setUniformValue(m_tileTexture, 0);
        auto* material = static_cast<WaveFormTileMaterial*>(newMaterial);
        // Qt passes as the old material either null or one of the same type, which is what the
        // cast rests on.
        auto* old = static_cast<WaveFormTileMaterial*>(oldMaterial);
        bindUnlessSame(material->texture, old ? old->texture : nullptr);
    }

private:
    int m_tileTexture = -1;
};

class WaveFormRMSShader : public WaveFormShaderBase
{
public:
    WaveFormRMSShader()
        : WaveFormShaderBase(":/Shader/WaveForm/WaveFormRMS.vs", ":/Shader/WaveForm/WaveFormRMS.ps")
    {
    }
    void initialize() override
    {
        WaveFormShaderBase::initialize();
        m_height = program()->uniformLocation("heightTexture");
        m_color = program()->uniformLocation("colorTexture");
        // The order must match WaveFormRMSMaterial::colours, since updateState pairs the two by
        // index: colours[4] goes to colorsColorMid.
        static const char* const names[6] = {"colorsHeightLow", "colorsHeightMid", "colorsHeightHigh",
                                             "colorsColorLow",  "colorsColorMid",  "colorsColorHigh"};
        for (int i = 0; i < 6; ++i)
            m_colours[i] = program()->uniformLocation(names[i]);
    }
    void updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override
    {
        updateMatrix(state);
        auto* material = static_cast<WaveFormRMSMaterial*>(newMaterial);
        auto* old = static_cast<WaveFormRMSMaterial*>(oldMaterial);
        // Heights are read from unit 0 and colours from unit 1, matching the glActiveTexture calls
        // below.
        program()->setUniformValue(m_height, 0);
        program()->setUniformValue(m_color, 1);
        for (int i = 0; i < 6; ++i)
            setColour(program(), m_colours[i], material->colours[i]);
        QOpenGLFunctions* gl = currentFunctions();
        if (!gl)
            return;
        gl->glActiveTexture(GL_TEXTURE0);
        bindUnlessSame(material->heightTexture, old ? old->heightTexture : nullptr);
        gl->glActiveTexture(GL_TEXTURE1);
        bindUnlessSame(material->colorTexture, old ? old->colorTexture : nullptr);
        // Unit 0 is made active again because the tile and overview shaders bind their texture
        // without choosing a unit.
        gl->glActiveTexture(GL_TEXTURE0);
    }

private:
    int m_height = -1;
    int m_color = -1;
    int m_colours[6] = {-1, -1, -1, -1, -1, -1};
};

// The program itself as the beat uniforms' sink.
class ProgramSink final : public waveform::UniformSink
{
public:
    // The program is borrowed, not owned; the sink lives only for one updateState call.
    explicit ProgramSink(QOpenGLShaderProgram* program) : m_program(program) {}
    void setMatrix(int location, const QMatrix4x4& value) override
    {
        m_program->setUniformValue(location, value);
    }
    void setFloat(int location, float value) override { m_program->setUniformValue(location, value); }
    void setInt(int location, int value) override { m_program->setUniformValue(location, GLint(value)); }
    void setVector(int location, const QVector4D& value) override
    {
        m_program->setUniformValue(location, value);
    }

private:
    QOpenGLShaderProgram* m_program;
};

// Leaves the choice of uniforms to updateBeatUniforms, which sees only a UniformSink and so can
// run without a program. It does not call the base initialize and keeps its own matrix location,
// so the inherited updateMatrix would have no effect here.
class WaveFormBeatShader : public WaveFormShaderBase
{
public:
    WaveFormBeatShader()
        : WaveFormShaderBase(":/Shader/WaveForm/WaveFormBeat.vs", ":/Shader/WaveForm/WaveFormBeat.ps")
    {
    }
    void initialize() override
    {
        QOpenGLShaderProgram* p = program();
        m_uniforms.matrix = p->uniformLocation("matrix");
        // Declared by neither stage: location -1, and its writes do nothing.
        m_uniforms.opacity = p->uniformLocation("opacity");
        m_uniforms.markerColor = p->uniformLocation("markerColor");
        m_uniforms.isDownBeat = p->uniformLocation("isDownBeat");
        m_uniforms.isManualAnchor = p->uniformLocation("isManualAnchor");
        m_uniforms.markerWidth = p->uniformLocation("markerWidth");
        m_uniforms.markerLineGapSize = p->uniformLocation("markerLineGapSize");
        m_uniforms.markerLineWidth = p->uniformLocation("markerLineWidth");
        m_uniforms.markerSmoothPower = p->uniformLocation("markerSmoothPower");
    }
    void updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override
    {
        ProgramSink sink(program());
        // The matrix is a local so that its address stays valid during the call. When it is not
        // dirty, the identity built here is never sent, as a null pointer is passed instead.
        const QMatrix4x4 matrix = state.isMatrixDirty() ? state.combinedMatrix() : QMatrix4x4();
        waveform::updateBeatUniforms(sink, m_uniforms, state.isMatrixDirty() ? &matrix : nullptr,
                                     state.isOpacityDirty(), *static_cast<WaveFormBeatMaterial*>(newMaterial),
                                     static_cast<WaveFormBeatMaterial*>(oldMaterial));
    }

private:
    waveform::BeatUniforms m_uniforms;
};

// Both overview styles share these uniforms and this update; the subclasses differ only in the
// fragment source they name.
class WaveformOverviewRMSShader : public WaveFormShaderBase
{
public:
    using WaveFormShaderBase::WaveFormShaderBase;
    void initialize() override
    {
        WaveFormShaderBase::initialize();
        m_texture = program()->uniformLocation("rmsTexture");
        m_song = program()->uniformLocation("songPosition");
        // Same order as WaveformOverviewRMSMaterial::colours, so colours[3] goes to
        // elapsedLowColor.
        static const char* const names[6] = {"remainingLowColor", "remainingMidColor", "remainingHighColor",
                                             "elapsedLowColor",   "elapsedMidColor",   "elapsedHighColor"};
        for (int i = 0; i < 6; ++i)
            m_colours[i] = program()->uniformLocation(names[i]);
    }
    void updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override
    {
        updateMatrix(state);
        auto* m = static_cast<WaveformOverviewRMSMaterial*>(newMaterial);
        auto* old = static_cast<WaveformOverviewRMSMaterial*>(oldMaterial);
        program()->setUniformValue(m_song, m->songPosition);
        for (int i = 0; i < 6; ++i)
            setColour(program(), m_colours[i], m->colours[i]);
        program()->setUniformValue(m_texture, 0);
        // Unbinding keeps a texture left over from an earlier draw from showing up in an overview
        // that has none. The next material with a texture then sees a null previous one and binds
        // in full.
        if (!m->texture) {
            if (QOpenGLFunctions* gl = currentFunctions())
                gl->glBindTexture(GL_TEXTURE_2D, 0);
            return;
        }
        bindUnlessSame(m->texture, old ? old->texture : nullptr);
    }

private:
    int m_texture = -1, m_song = -1;
    int m_colours[6] = {-1, -1, -1, -1, -1, -1};
};

class PralineWaveformOverviewRMSShader : public WaveformOverviewRMSShader
{
public:
    PralineWaveformOverviewRMSShader()
        : WaveformOverviewRMSShader(":/Shader/WaveformOverview/WaveformOverviewRMS.vs",
                                    ":/Shader/WaveformOverview/WaveformOverviewRMSPraline.ps")
    {
    }
};

class ButterflyWaveformOverviewRMSShader : public WaveformOverviewRMSShader
{
public:
    ButterflyWaveformOverviewRMSShader()
        : WaveformOverviewRMSShader(":/Shader/WaveformOverview/WaveformOverviewRMS.vs",
                                    ":/Shader/WaveformOverview/WaveformOverviewRMSButterfly.ps")
    {
    }
};

class RiserCurveShader : public WaveFormShaderBase
{
public:
    RiserCurveShader()
        : WaveFormShaderBase(":/Shader/Riser/RiserCurveView.vs", ":/Shader/Riser/RiserCurveView.ps")
    {
    }
    void initialize() override
    {
        WaveFormShaderBase::initialize();
        // The position in this list is the index used in updateState, for example 7 for time and
        // 11 for show. A new uniform needs the same index in both places, and the loop bound and
        // m_locations must grow with it.
        static const char* const names[] = {"A",
                                            "maxi",
                                            "A_inv",
                                            "maxi_inv",
                                            "inverted",
                                            "start",
                                            "end",
                                            "time",
                                            "position",
                                            "baseColor",
                                            "fadeColor",
                                            "show",
                                            "lengthOfRise",
                                            "fadeOutAmount",
                                            "lengthOfDisplay",
                                            "startEndInverted"};
        for (int i = 0; i < 16; ++i)
            m_locations[i] = program()->uniformLocation(names[i]);
    }
    void updateState(const RenderState& state, QSGMaterial* newMaterial, QSGMaterial*) override
    {
        updateMatrix(state);
        auto* m = static_cast<RiserCurveMaterial*>(newMaterial);
        QOpenGLShaderProgram* p = program();
        p->setUniformValue(m_locations[0], m->A);
        p->setUniformValue(m_locations[1], m->maxi);
        p->setUniformValue(m_locations[2], m->A_inv);
        p->setUniformValue(m_locations[3], m->maxi_inv);
        p->setUniformValue(m_locations[4], m->inverted);
        p->setUniformValue(m_locations[5], m->start);
        p->setUniformValue(m_locations[6], m->end);
        p->setUniformValue(m_locations[7], m->time);
        p->setUniformValue(m_locations[8], m->position);
        setColour(p, m_locations[9], m->baseColor);
        setColour(p, m_locations[10], m->fadeColor);
        // The integer type selects glUniform1i, which an int or bool uniform needs; the float
        // fields go through the float overload.
        p->setUniformValue(m_locations[11], GLint(m->show));
        p->setUniformValue(m_locations[12], m->lengthOfRise);
        p->setUniformValue(m_locations[13], m->fadeOutAmount);
        p->setUniformValue(m_locations[14], m->lengthOfDisplay);
        p->setUniformValue(m_locations[15], GLint(m->startEndInverted));
    }

private:
    int m_locations[16] = {};
};

} // namespace

// Only the first row of the image is uploaded. Without a current context the id stays 0 and the
// size stays (-1, -1). Otherwise the new texture is left bound to whichever unit was active.
QSG1DMipMappedTexture::QSG1DMipMappedTexture(const QImage& row)
{
    QOpenGLFunctions* gl = currentFunctions();
    if (!gl)
        return;
    // Either accepted format has four bytes per pixel, so the row always fits GL's default
    // four-byte unpack alignment. Premultiplied pixels are uploaded as they are.
    const QImage image =
        row.format() == QImage::Format_ARGB32 || row.format() == QImage::Format_ARGB32_Premultiplied
            ? row
            : row.convertToFormat(QImage::Format_ARGB32);
    gl->glGenTextures(1, &m_id);
    gl->glBindTexture(GL_TEXTURE_2D, m_id);
    // The pixels go up as they lie in memory (blue, green, red, alpha): the programs read red as
    // the low band and blue as the high band.
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.constScanLine(0));
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // This filter reads the smaller levels, so the texture is incomplete until glGenerateMipmap
    // has built them. That call must follow the upload of level 0: a row of 8 entries gets levels
    // of 4, 2 and 1.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl->glGenerateMipmap(GL_TEXTURE_2D);
    m_size = QSize(image.width(), 1);
}

// The context that owns the texture, or one sharing with it, must be current for the name to be
// released. An id of 0 means there is nothing to delete.
QSG1DMipMappedTexture::~QSG1DMipMappedTexture()
{
    if (QOpenGLFunctions* gl = currentFunctions(); gl && m_id)
        gl->glDeleteTextures(1, &m_id);
}

void QSG1DMipMappedTexture::bind()
{
    if (QOpenGLFunctions* gl = currentFunctions())
        gl->glBindTexture(GL_TEXTURE_2D, m_id);
}

WaveFormTileMaterial::WaveFormTileMaterial(QSGTexture* t) : texture(t)
{
    // Tells the renderer to draw with blending; otherwise it would treat the geometry as opaque
    // and ignore the alpha.
    setFlag(Blending);
}
// Only the address of the static matters: Qt uses it as the key under which it keeps one shader
// for all materials of this type.
QSGMaterialType* WaveFormTileMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}
QSGMaterialShader* WaveFormTileMaterial::createShader() const
{
    // The scene graph takes ownership of the shader.
    return new WaveFormTileShader;
}

WaveFormRMSMaterial::WaveFormRMSMaterial()
{
    setFlag(Blending);
}
QSGMaterialType* WaveFormRMSMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}
QSGMaterialShader* WaveFormRMSMaterial::createShader() const
{
    return new WaveFormRMSShader;
}

WaveFormBeatMaterial::WaveFormBeatMaterial()
{
    setFlag(Blending);
}
QSGMaterialType* WaveFormBeatMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}
QSGMaterialShader* WaveFormBeatMaterial::createShader() const
{
    return new WaveFormBeatShader;
}

WaveformOverviewRMSMaterial::WaveformOverviewRMSMaterial(int type) : displayType(type)
{
    setFlag(Blending);
}
// Two statics, because the two styles need different programs and a shared type would make Qt
// reuse whichever was created first. Display type 1 selects praline and any other value butterfly;
// createShader must make the same choice.
QSGMaterialType* WaveformOverviewRMSMaterial::type() const
{
    static QSGMaterialType praline;
    static QSGMaterialType butterfly;
    return displayType == 1 ? &praline : &butterfly;
}
QSGMaterialShader* WaveformOverviewRMSMaterial::createShader() const
{
    if (displayType == 1)
        return new PralineWaveformOverviewRMSShader;
    return new ButterflyWaveformOverviewRMSShader;
}

RiserCurveMaterial::RiserCurveMaterial() : maxi_inv(std::log(-8.8f))
{
    setFlag(Blending);
}
QSGMaterialType* RiserCurveMaterial::type() const
{
    static QSGMaterialType type;
    return &type;
}
QSGMaterialShader* RiserCurveMaterial::createShader() const
{
    return new RiserCurveShader;
}
