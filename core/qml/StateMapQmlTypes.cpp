/*
 * Makes the state tree's C++ types known to Qt's meta-type system and to QML, and tells an engine
 * where to look for modules. Registration is process-wide, while import paths belong to one engine
 * and must be added to each.
 */
#include "core/qml/StateMapQmlTypes.h"

#include "core/qml/QmlPropertyFilter.h"
#include "core/qml/QmlPropertyObserver.h"
#include "core/qml/QmlRedirectStateNodeItem.h"
#include "core/qml/QmlSimplePropertyFilter.h"
#include "core/qml/QmlStateNodeItem.h"
#include "core/qml/QmlStatePropertyItem.h"
#include "core/statetree/Property.h"
#include "core/statetree/QObjColorProperty.h"
#include "core/statetree/QObjProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QtQml>

// Has to stand at namespace scope, ahead of the registration below that uses the type.
Q_DECLARE_METATYPE(vey::refptr<Property>)

void registerStateMapQmlTypes()
{
    // The initialiser of a local static runs once, even if two threads arrive together.
    static const bool done = [] {
        qRegisterMetaType<vey::refptr<Property>>("vey::refptr<Property>");
        // Lookups by name compare text, so both spellings are registered.
        qRegisterMetaType<Property*>("Property *");
        qRegisterMetaType<Property*>("Property*");
        qRegisterMetaType<StateMap*>("StateMap*");
        qRegisterMetaType<QQmlPropertyMap*>("QQmlPropertyMap*");

        const char* uri = "StateMap";
        // QML may use these types and their members, but creating one fails with the given
        // message.
        qmlRegisterUncreatableType<Translator>(uri, 1, 0, "Translator",
                                               QStringLiteral("Translators cannot be created"));
        qmlRegisterUncreatableType<QObjProperty>(uri, 1, 0, "QObjProperty",
                                                 QStringLiteral("QObjProperty is made by the program"));
        qmlRegisterUncreatableType<QObjColorProperty>(
            uri, 1, 0, "QObjColorProperty", QStringLiteral("QObjColorProperty is made by the program"));
        qmlRegisterType<QmlPropertyFilter>(uri, 1, 0, "QmlPropertyFilter");
        qmlRegisterType<QmlSimplePropertyFilter>(uri, 1, 0, "QmlSimplePropertyFilter");
        qmlRegisterType<QmlPropertyObserver>(uri, 1, 0, "QmlPropertyObserver");
        // In QML, StateNode means this item, not the C++ class StateNode that it owns.
        qmlRegisterType<QmlStateNodeItem>(uri, 1, 0, "StateNode");
        qmlRegisterType<QmlRedirectStateNodeItem>(uri, 1, 0, "RedirectStateNode");
        qmlRegisterType<QmlStatePropertyItem>(uri, 1, 0, "StateProperty");
        return true;
    }();
    Q_UNUSED(done)
}

void addQmlImportPaths(QQmlEngine* engine)
{
    if (!engine)
        return;
    // addImportPath puts each new path at the front, so the folder added last is searched first;
    // swapping these lines would reverse the precedence.
    engine->addImportPath(QStringLiteral("/usr/qt/qml"));
    engine->addImportPath(QCoreApplication::applicationDirPath() + QStringLiteral("/qml"));
}
