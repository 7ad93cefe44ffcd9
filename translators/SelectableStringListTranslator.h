#pragma once

#include "translators/StringListTranslator.h"

#include <QList>

// Selectable string lists (tag 5): a choice list that also carries a set of chosen entries (a
// multiple choice) and whether that set may be empty. Selected index, stepping and the
// controller interface work as for the plain list.
class SelectableStringListTranslator : public StringListTranslator
{
    Q_OBJECT
    Q_PROPERTY(QList<int> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectedEntries READ selectedEntries NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionCanBeEmpty READ selectionCanBeEmpty WRITE setSelectionCanBeEmpty NOTIFY
                   selectionCanBeEmptyChanged)

public:
    enum SelectionCommand : int32_t
    {
        SetSelection = 1053,
        SetSelectionCanBeEmpty = 1054,
    };

    explicit SelectableStringListTranslator(const vey::WeakRef<Property>& property);

    bool acceptsValue(const State& value) const override;

    // Ascending indices of the chosen entries.
    QList<int> selection() const;
    QList<int> selectionOf(const State& value) const;
    QStringList selectedEntries() const;
    // An empty list is dropped unless the selection may be empty; indices outside the list and
    // duplicates are ignored.
    void setSelection(const QList<int>& selection);
    bool selectionCanBeEmpty() const;
    void setSelectionCanBeEmpty(bool canBeEmpty);

    State transformValue(const State& current, const State& incoming) override;
    void notifyStateChanged() override;

signals:
    void selectionChanged();
    void selectionCanBeEmptyChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
};
