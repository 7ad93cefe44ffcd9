#pragma once

// Inline QML over the state tree's QML types, with no window (QtQml only).

#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/qml/QmlPropertyFilter.h"
#include "core/qml/QmlPropertyObserver.h"
#include "core/qml/QmlRedirectStateNodeItem.h"
#include "core/qml/QmlSimplePropertyFilter.h"
#include "core/qml/QmlStateNodeItem.h"
#include "core/qml/QmlStatePropertyItem.h"
#include "core/qml/StateMapQmlTypes.h"
#include "core/statetree/QObjProperty.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>

#include <gtest/gtest.h>

#include <memory>

namespace statetreetest {

inline void registerStateItemTypes()
{
    registerStateMapQmlTypes();
}

// An engine whose context offers the map as "map".
class QmlFixture : public ::testing::Test
{
protected:
    QmlFixture()
    {
        registerStateItemTypes();
        engine.rootContext()->setContextProperty(QStringLiteral("map"),
                                                 QVariant::fromValue<StateMap*>(map.get()));
    }

    // The root object of the QML text (after "import StateMap 1.0"); fails the test on errors.
    template <class T = QObject> std::unique_ptr<T> create(const char* body)
    {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import StateMap 1.0\n") + body, QUrl(QStringLiteral("inline.qml")));
        QObject* object = component.create();
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return std::unique_ptr<T>(qobject_cast<T*>(object));
    }

    // Evaluates a script with the object as scope.
    QVariant evaluate(QObject* scope, const QString& script)
    {
        QQmlExpression expression(engine.rootContext(), scope, script);
        const QVariant result = expression.evaluate();
        EXPECT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
        return result;
    }

    vey::refptr<TesselStateMap> map = makeMap();
    QQmlEngine engine;
};

template <class T> T* child(QObject* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

} // namespace statetreetest
