#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/QObjProperty.h"
#include "core/statetree/QPropertyObserver.h"

#include <QPointer>
#include <QStringList>
#include <QStringListModel>

class Property;
class SelectableStringListTranslator;

// The entries of a list-valued state property (a string list, the two labels of a two-state
// value, the children of a node) as rows for QML lists. Rows follow the property with single
// removals and insertions, never a reset, so that views keep the delegates of unchanged rows.
class StringListTranslatorPropertyModel : public QStringListModel, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(
        QObjProperty* stateProperty READ stateProperty WRITE setStateProperty NOTIFY statePropertyChanged)

public:
    explicit StringListTranslatorPropertyModel(QObject* parent = nullptr);
    ~StringListTranslatorPropertyModel() override;

    QObjProperty* stateProperty() const { return m_stateProperty.data(); }
    // Null detaches the model and leaves its rows as they are; the rows of a new property come
    // with its first notification.
    void setStateProperty(QObjProperty* stateProperty);

    void stateChanged(Property* property) override;

signals:
    void statePropertyChanged();

protected:
    // The entries the rows should show, read from the property's translator.
    virtual QStringList sourceList() const;
    // Called instead of the row update when the entries did not change.
    virtual void entriesUnchanged() {}
    const vey::refptr<Property>& observedProperty() const { return m_property; }

private:
    void update(Property* property);

    vey::refptr<Property> m_property;
    // Not owned: the program makes the wrapper, QML hands it over.
    QPointer<QObjProperty> m_stateProperty;
    QStringList m_applied;
};

// As the plain model for selectable string lists, with a "selected" role that tells, and sets,
// whether a row is in the translator's chosen set.
class SelectableStringListTranslatorPropertyModel : public StringListTranslatorPropertyModel
{
    Q_OBJECT

public:
    enum Role
    {
        SelectedRole = Qt::UserRole + 1,
    };

    explicit SelectableStringListTranslatorPropertyModel(QObject* parent = nullptr);

    // The wrapper's translator when it is a selectable string list; null otherwise.
    SelectableStringListTranslator* translator() const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QStringList sourceList() const override;
    // The chosen set may have changed although the entries did not: views read it again.
    void entriesUnchanged() override;
};

// Adds both models to the "StateMap" QML module; called by the application's type
// registration right after the module's own types (the models read translator kinds that the
// core module cannot know).
void registerStringListModelQmlTypes();
