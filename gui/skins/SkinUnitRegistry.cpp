/*
 * Builds a hash from resource path to compiled QML unit out of the table in SkinUnitTable.inc and
 * registers a lookup hook with the QML engine during static initialisation. The hash points into
 * g_units and g_units points at the table's bytes, so no unit is copied. When the engine asks for
 * a URL, the hook reduces it to a path and looks that up; on null the engine loads the document in
 * its usual way.
 */
#include "gui/skins/SkinUnitRegistry.h"

#include <QDir>
#include <QUrl>

namespace {

struct SkinUnitSource
{
    const char* path;
    const unsigned char* data;
};

} // namespace

#include "SkinUnitTable.inc"

namespace {

constexpr int UnitCount = int(sizeof SkinUnitSources / sizeof SkinUnitSources[0]);

// The engine's record for each unit, pointing into the compiled data.
QQmlPrivate::CachedQmlUnit g_units[UnitCount];

} // namespace

SkinUnitRegistry::SkinUnitRegistry()
{
    m_units.reserve(UnitCount);
    for (int i = 0; i < UnitCount; ++i) {
        g_units[i] = {reinterpret_cast<const QV4::CompiledData::Unit*>(SkinUnitSources[i].data), nullptr,
                      nullptr};
        m_units.insert(QString::fromLatin1(SkinUnitSources[i].path), &g_units[i]);
    }
    QQmlPrivate::RegisterQmlUnitCacheHook registration;
    registration.version = 0;
    registration.lookupCachedQmlUnit = &lookupSkinUnit;
    QQmlPrivate::qmlregister(QQmlPrivate::QmlUnitCacheHookRegistration, &registration);
}

SkinUnitRegistry::~SkinUnitRegistry()
{
    QQmlPrivate::qmlunregister(QQmlPrivate::QmlUnitCacheHookRegistration, quintptr(&lookupSkinUnit));
}

SkinUnitRegistry& SkinUnitRegistry::instance()
{
    static SkinUnitRegistry registry;
    return registry;
}

const QQmlPrivate::CachedQmlUnit* SkinUnitRegistry::unit(const QString& path) const
{
    return m_units.value(path, nullptr);
}

const QQmlPrivate::CachedQmlUnit* lookupSkinUnit(const QUrl& url)
{
    if (url.scheme() != QLatin1String("qrc"))
        return nullptr;
    // cleanPath folds "..", "." and doubled slashes, so "qrc:/Skins//A.qml" looks for
    // "/Skins/A.qml".
    QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    if (path.isEmpty())
        return nullptr;
    // "qrc:Skins/A.qml" has a path without the leading slash that the table's keys carry.
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    const SkinUnitRegistry& registry = SkinUnitRegistry::instance();
    return registry.size() ? registry.unit(path) : nullptr;
}

namespace {
// The hook is in place before any engine exists.
const bool g_registered = (SkinUnitRegistry::instance(), true);
} // namespace
