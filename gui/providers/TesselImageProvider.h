#pragma once

#include <QQuickImageProvider>

#include <memory>

namespace librarian {
class Librarian;
} // namespace librarian

// Album art of library tracks for QML: "image://tessel/<universal id>[/<anything>]". A track
// without a decodable picture shows black at the requested size.
class TesselImageProvider : public QQuickImageProvider
{
public:
    explicit TesselImageProvider(std::shared_ptr<librarian::Librarian> librarian);
    ~TesselImageProvider() override;

    // Runs on the engine's image-loading thread.
    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
};
