#pragma once

#include "core/statetree/Translator.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <mutex>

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
    bool applyInPlace(const State& command) override;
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

private:
    bool listOf(const State& value, State& list) const;
    // The name (or kind) of entry i: empty for a value that is no child list, null for an
    // index out of range.
    QString fieldAt(int index, bool kind) const;
    // How often the name occurs in the list; -1 when the list is not the remembered one.
    int knownCount(const State& list, const QByteArray& name) const;
    bool isRemembered(const State& list) const;
    // Remembers a list this translator built from `base` by adding or removing one entry
    // of that name.
    void remember(const State& base, const State& result, int change, const QByteArray& name);

    // The last child list this translator built or edited, with how often each name occurs
    // in it. Values that share its buffer need no second check of their layout, lookups by
    // name need no walk, and while nothing else holds it, edits change it in place instead
    // of copying the whole list (lists of thousands of job nodes change at every job).
    mutable std::mutex m_rememberedMutex;
    State m_remembered;
    QHash<QByteArray, int> m_nameCounts;
};

vey::refptr<ChildListTranslator> toChildListTranslator(const Property* property);
QStringList stringListFromCallback(const ChildListTranslator* translator);
