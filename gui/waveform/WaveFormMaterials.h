#pragma once

// Scene-graph textures, materials and shader programs of the waveform items. All of them live on
// the scene-graph render thread.

#include <QColor>
#include <QSGMaterial>
#include <QSGTexture>

#include <cstdint>

class QImage;

namespace waveform {
// The text of a shader resource, read once and kept; a resource that cannot be read ends the
// program ("Resource missing!"). Fragment sources get the derivatives extension and precision
// lines in front of them on OpenGL ES.
const char* shaderSource(const char* path, bool fragment);
// The attribute names of every waveform program.
const char* const* waveformAttributeNames();
} // namespace waveform

class QMatrix4x4;
class QVector4D;
class WaveFormBeatMaterial;

namespace waveform {
// Where a beat shader's uniforms go: the program, or a recorder where there is no GL context.
class UniformSink
{
public:
    virtual ~UniformSink() = default;
    virtual void setMatrix(int location, const QMatrix4x4& value) = 0;
    virtual void setFloat(int location, float value) = 0;
    virtual void setInt(int location, int value) = 0;
    virtual void setVector(int location, const QVector4D& value) = 0;
};

// The beat program's uniform locations, in the order they are looked up.
struct BeatUniforms
{
    int matrix = -1;
    int opacity = -1;
    int markerColor = -1;
    int isDownBeat = -1;
    int isManualAnchor = -1;
    int markerWidth = -1;
    int markerLineGapSize = -1;
    int markerLineWidth = -1;
    int markerSmoothPower = -1;
};

// The uniforms of one beat marker's draw: the matrix and a constant opacity of 1 when dirty
// (markers never fade with their item), the fields only when they differ from the previous
// material's (the smooth power alone does not count).
void updateBeatUniforms(UniformSink& sink, const BeatUniforms& uniforms, const QMatrix4x4* dirtyMatrix,
                        bool opacityDirty, const WaveFormBeatMaterial& material,
                        const WaveFormBeatMaterial* previous);
} // namespace waveform

// A one-pixel-high row as an OpenGL texture with a full mipmap chain, so zoomed-out views average
// neighbouring entries instead of skipping them.
class QSG1DMipMappedTexture : public QSGTexture
{
public:
    explicit QSG1DMipMappedTexture(const QImage& row);
    ~QSG1DMipMappedTexture() override;

    int textureId() const override { return int(m_id); }
    QSize textureSize() const override { return m_size; }
    bool hasAlphaChannel() const override { return true; }
    bool hasMipmaps() const override { return true; }
    void bind() override;

private:
    unsigned m_id = 0;
    QSize m_size{-1, -1};
};

class WaveFormTileMaterial : public QSGMaterial
{
public:
    explicit WaveFormTileMaterial(QSGTexture* texture = nullptr);
    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader() const override;

    QSGTexture* texture;
};

class WaveFormRMSMaterial : public QSGMaterial
{
public:
    WaveFormRMSMaterial();
    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader() const override;

    QSG1DMipMappedTexture* heightTexture = nullptr;
    QSG1DMipMappedTexture* colorTexture = nullptr;
    float opacityFactor = 1.0f;
    // height low, mid, high, colour low, mid, high.
    QColor colours[6];
};

class WaveFormBeatMaterial : public QSGMaterial
{
public:
    WaveFormBeatMaterial();
    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader() const override;

    bool isDownBeat = false;
    bool isManualAnchor = false;
    float markerWidth = 1.0f;
    float markerLineWidth = 1.0f;
    float markerSmoothPower = 2.0f;
    QColor markerColor = Qt::white;
};

class WaveformOverviewRMSMaterial : public QSGMaterial
{
public:
    explicit WaveformOverviewRMSMaterial(int displayType);
    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader() const override;

    QSGTexture* texture = nullptr;
    float opacityFactor = 1.0f;
    float songPosition = 0.0f;
    // remaining low, mid, high, elapsed low, mid, high.
    QColor colours[6];
    int displayType = 0;
};

class RiserCurveMaterial : public QSGMaterial
{
public:
    RiserCurveMaterial();
    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader() const override;

    float A = 10.2f;
    float A_inv = -9.8f;
    float maxi = 2.4159112f;
    float maxi_inv;
    float inverted = -0.005f;
    int32_t startEndInverted = 0;
    float fadeOutAmount = 0.0f;
    float start = 0.2f;
    float end = 0.8f;
    float position = 0.0f;
    int32_t show = 0;
    float time = 0.0f;
    float lengthOfDisplay = 12.0f;
    float lengthOfRise = 12.0f;
    QColor baseColor{255, 0, 255, 255};
    QColor fadeColor{127, 0, 127, 255};
};
