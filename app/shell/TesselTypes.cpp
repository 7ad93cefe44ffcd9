/*
 * Makes the program's types known to Qt's meta-type system and to QML. The declarations at file
 * scope let the templates compile, and registerTesselTypes() then enters the names at run time. It
 * has to run before a queued connection or a QML document relies on one of them.
 */
#include "shell/TesselTypes.h"

#include "shell/QuitReasons.h"

#include "controllers/LibrarianController.h"
#include "deck/track/ITrackData.h"
#include "exchange/HostModel.h"
#include "exchange/ServiceFilteredHostModel.h"

#include <ThreadWeaver/JobInterface>

#include <QMap>
#include <QMetaType>
#include <QVariant>
#include <QVector>
#include <QtQml>

#include <cstdint>
#include <string>

using ItemDataMap = QMap<int, QVariant>;

// These must precede the registrations below, which instantiate the same meta-types.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(vey::refptr<ITrackData>)
Q_DECLARE_METATYPE(vey::refptr<LibrarianController>)
Q_DECLARE_METATYPE(ThreadWeaver::JobInterface*)

void registerTesselTypes()
{
    // Queued connections look types up by their spelling in the signature, so one enum gets two
    // names.
    qRegisterMetaType<QuitReasons::Reason>("QuitReasons::Reason");
    qRegisterMetaType<QuitReasons::Reason>("QuitReasons");
    // QML can read the enum values, but creating an object yields this message.
    qmlRegisterUncreatableMetaObject(QuitReasons::staticMetaObject, "Tessel", 1, 0, "QuitReasons",
                                     QStringLiteral("Can't create an enum."));
    veyNetworkExchange::registerNetworkExchangeTypes();
    veyNetworkExchange::registerHostModelQmlType();

    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<qlonglong>("int64_t");
    qRegisterMetaType<uint>("uint32_t");
    qRegisterMetaType<QVector<float>>();
    qRegisterMetaType<QVector<int>>();
    qRegisterMetaType<ItemDataMap>("QMap<int, QVariant>>");
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    qRegisterMetaType<QVariantMap>("QMap<QString,QVariant>");
    qRegisterMetaType<QVector<qlonglong>>("QVector<int64_t>");
    qRegisterMetaType<QVector<unsigned char>>("QVector<unsigned char>");
    qRegisterMetaType<ItemDataMap>("ItemDataMap");
    qRegisterMetaType<vey::refptr<ITrackData>>("vey::refptr<ITrackData>");
    qRegisterMetaType<vey::refptr<LibrarianController>>("vey::refptr<LibrarianController>");
    // A queued call copies just the pointer; the job must outlive delivery.
    qRegisterMetaType<ThreadWeaver::JobInterface*>("ThreadWeaver::JobInterface*");
}
