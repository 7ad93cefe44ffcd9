#pragma once

#include "statetree/Translator.h"

#include <QStringList>

// The list of a state node's children (tag 6): per entry a name and a second text, the
// child's kind. Not part of the stored state.
class ChildListTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(int numChildren READ numChildren NOTIFY numChildrenChanged)
    Q_PROPERTY(QStringList children READ children NOTIFY numChildrenChanged)
    Q_PROPERTY(int numEntries READ numEntries NOTIFY numChildrenChanged)
    Q_PROPERTY(QStringList entries READ entries NOTIFY numChildrenChanged)

public:
    explicit ChildListTranslator(const vey::WeakRef<Property>& property);

    // Number of entries; -1 when the value is not a child list.
    int childCount() const;
    int numChildren() const { return childCount(); }
    int numEntries() const { return childCount(); }
    // Name and kind of entry i; null when i is out of range.
    QString childAt(int index) const;
    QString kindAt(int index) const;
    QStringList children() const;
    QStringList entries() const { return children(); }
    bool hasChild(const QString& name) const;

    // Appends an entry (an empty kind is stored as none).
    void addChild(const QString& name, const QString& kind = QString());

    State transformValue(const State& current, const State& incoming) override;
    void notifyStateChanged() override;

signals:
    void numChildrenChanged();
    void childAdded(const QString& name);
    void childRemoved(const QString& name);

public slots:
    // Removes every entry of that name.
    void removeChild(const QString& name);
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
};

vey::refptr<ChildListTranslator> toChildListTranslator(const Property* property);
QStringList stringListFromCallback(const ChildListTranslator* translator);
