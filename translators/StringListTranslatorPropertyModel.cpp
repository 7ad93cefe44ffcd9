#include "translators/StringListTranslatorPropertyModel.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/Property.h"
#include "core/statetree/QObjProperty.h"
#include "core/statetree/Translator.h"
#include "translators/SelectableStringListTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QThread>
#include <QtQml>

StringListTranslatorPropertyModel::StringListTranslatorPropertyModel(QObject* parent)
    : QStringListModel(parent)
{
}

StringListTranslatorPropertyModel::~StringListTranslatorPropertyModel()
{
    stopForwarding();
    if (m_property)
        m_property->removeObserver(forwarder());
    m_property.reset();
}

void StringListTranslatorPropertyModel::setStateProperty(QObjProperty* stateProperty)
{
    if (stateProperty == m_stateProperty.data())
        return;
    if (m_property)
        m_property->removeObserver(forwarder());
    m_stateProperty = stateProperty;
    m_property = stateProperty ? stateProperty->property() : vey::refptr<Property>();
    emit statePropertyChanged();
    // Registering reports the current value at once when there is one.
    if (m_property)
        m_property->addObserver(forwarder());
}

void StringListTranslatorPropertyModel::stateChanged(Property* property)
{
    // Values are stored on any thread; the rows belong to the views' thread. The pointer is only
    // compared with the observed one, never followed, once it is queued.
    if (QThread::currentThread() == thread())
        update(property);
    else
        QMetaObject::invokeMethod(
            this, [this, property] { update(property); }, Qt::QueuedConnection);
}

QStringList StringListTranslatorPropertyModel::sourceList() const
{
    const vey::refptr<Translator> translator = translatorOf(m_property.get());
    if (auto* twoState = qobject_cast<TwoStateTranslator*>(translator.get()))
        return twoState->entries();
    if (auto* list = qobject_cast<StringListTranslator*>(translator.get()))
        return list->entries();
    if (auto* children = qobject_cast<ChildListTranslator*>(translator.get()))
        return children->children();
    return QStringList();
}

void StringListTranslatorPropertyModel::update(Property* property)
{
    if (!m_stateProperty || property != m_property.get())
        return;
    const QStringList next = m_property ? sourceList() : QStringList();
    if (next == m_applied) {
        entriesUnchanged();
        return;
    }
    for (int row = 0; row < rowCount();) {
        if (next.contains(QStringListModel::data(index(row), Qt::DisplayRole).toString()))
            ++row;
        else
            removeRows(row, 1);
    }
    for (int j = 0; j < next.size(); ++j) {
        if (m_applied.contains(next.at(j)))
            continue;
        // Rows kept from an earlier order may be fewer than the new position: append then,
        // rather than lose the entry.
        const int row = std::min(j, rowCount());
        insertRows(row, 1);
        QStringListModel::setData(index(row), next.at(j), Qt::EditRole);
    }
    m_applied = next;
}

SelectableStringListTranslatorPropertyModel::SelectableStringListTranslatorPropertyModel(QObject* parent)
    : StringListTranslatorPropertyModel(parent)
{
}

SelectableStringListTranslator* SelectableStringListTranslatorPropertyModel::translator() const
{
    QObjProperty* wrapper = stateProperty();
    if (!wrapper || !wrapper->property())
        return nullptr;
    // The wrapper keeps the translator it hands out alive.
    return qobject_cast<SelectableStringListTranslator*>(wrapper->translator());
}

QStringList SelectableStringListTranslatorPropertyModel::sourceList() const
{
    const auto translator = translatorCast<SelectableStringListTranslator>(observedProperty());
    return translator ? translator->entries() : QStringList();
}

void SelectableStringListTranslatorPropertyModel::entriesUnchanged()
{
    beginResetModel();
    endResetModel();
}

QVariant SelectableStringListTranslatorPropertyModel::data(const QModelIndex& index, int role) const
{
    if (role != SelectedRole)
        return StringListTranslatorPropertyModel::data(index, role);
    const auto translator = translatorCast<SelectableStringListTranslator>(observedProperty());
    if (!translator || !index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    return translator->selection().contains(index.row());
}

bool SelectableStringListTranslatorPropertyModel::setData(const QModelIndex& index, const QVariant& value,
                                                          int role)
{
    if (role != SelectedRole)
        return StringListTranslatorPropertyModel::setData(index, value, role);
    const auto translator = translatorCast<SelectableStringListTranslator>(observedProperty());
    if (!translator || !index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return false;
    QList<int> selection = translator->selection();
    // False takes the row out of the set; the translator refuses an empty set unless allowed.
    if (value.toBool()) {
        if (!selection.contains(index.row()))
            selection.append(index.row());
    } else {
        selection.removeAll(index.row());
    }
    translator->setSelection(selection);
    return true;
}

QHash<int, QByteArray> SelectableStringListTranslatorPropertyModel::roleNames() const
{
    QHash<int, QByteArray> names = StringListTranslatorPropertyModel::roleNames();
    names.insert(SelectedRole, QByteArrayLiteral("selected"));
    return names;
}

void registerStringListModelQmlTypes()
{
    static const bool done = [] {
        qmlRegisterType<StringListTranslatorPropertyModel>("StateMap", 1, 0,
                                                           "StringListTranslatorPropertyModel");
        qmlRegisterType<SelectableStringListTranslatorPropertyModel>(
            "StateMap", 1, 0, "SelectableStringListTranslatorPropertyModel");
        return true;
    }();
    Q_UNUSED(done)
}
