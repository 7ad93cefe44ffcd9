#pragma once

#include <QHash>
#include <QString>
#include <QtQml/qqmlprivate.h>

class QUrl;

// The skin's documents, compiled when the program is built, by their resource path
// ("/Skins/..."). Built once, before main; it hands each unit to the QML engine in place
// of source text, whose resource files are empty.
class SkinUnitRegistry
{
public:
    static SkinUnitRegistry& instance();
    ~SkinUnitRegistry();

    const QQmlPrivate::CachedQmlUnit* unit(const QString& path) const;
    int size() const { return m_units.size(); }

private:
    SkinUnitRegistry();

    QHash<QString, const QQmlPrivate::CachedQmlUnit*> m_units;
};

// The engine's unit-cache hook: the compiled unit of a "qrc" URL's skin document, or null
// (another scheme, another path, a different case).
const QQmlPrivate::CachedQmlUnit* lookupSkinUnit(const QUrl& url);
