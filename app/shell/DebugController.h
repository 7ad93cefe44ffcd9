#pragma once

#include "core/statetree/StateNode.h"

#include <QHash>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

class StateDeSerializer;

// Every logging category of the program as a switch "/Debug/<category>" of four characters,
// "1" or "0" for info, debug, warning and critical output, remembered across restarts in the
// debug state file. Made only in the Access-All-Areas mode ("aaa"); one per process.
class DebugController : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr const char* StateFileVersion = "1.0.0";

    // Reads the switches of the last run, then hooks into Qt's category filter, which at once
    // hands over every category that exists. An empty path takes the internal storage's
    // "TesselDebugState.json".
    explicit DebugController(const vey::refptr<StateMap>& stateMap, const QString& stateFilePath = QString());
    // Gives the filter back and writes the switches into the debug state file.
    ~DebugController() override;

    // "/media/kb90-internal/TesselDebugState.json" below the device folder.
    static QString defaultStateFilePath();
    QString stateFilePath() const { return m_stateFilePath; }
    // Four characters for the category's current state.
    static QString switchText(const QLoggingCategory* category);

    void stateChanged(Property* property) override;
    virtual void onPropertyChanged(Property* property);

public slots:
    // Creates or refreshes the switch of one category; a switch restored from the file wins.
    void initCategory(QLoggingCategory* category);

private:
    static void filterCategory(QLoggingCategory* category);

    QHash<Property*, QLoggingCategory*> m_categories;
    // Read by the filter on whichever thread makes a category.
    std::atomic<QLoggingCategory::CategoryFilter> m_previousFilter{nullptr};
    QString m_stateFilePath;
    std::unique_ptr<StateDeSerializer> m_restorer;
    QJsonObject m_stored;
    // Each switch takes its stored text once; later rule changes must not undo the user's.
    QSet<QString> m_restored;
};

Q_DECLARE_METATYPE(QLoggingCategory*)
