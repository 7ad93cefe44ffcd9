#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The drag payload the browser hands between its lists: a map from format name to value,
// filled by QML before a drop.
class veyMimeData : public QObject
{
    Q_OBJECT
public:
    explicit veyMimeData(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void setData(const QString& format, const QVariant& value) { m_data.insert(format, value); }
    Q_INVOKABLE QVariant data(const QString& format) const { return m_data.value(format); }
    Q_INVOKABLE bool hasFormat(const QString& format) const { return m_data.contains(format); }
    Q_INVOKABLE QStringList formats() const { return m_data.keys(); }

private:
    QVariantMap m_data;
};
