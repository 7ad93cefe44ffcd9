#pragma once

#include "library/controllers/CollectionsPropertyFilter.h"
#include "core/statetree/StateNode.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// The collections the browser can open ("/Client/Librarian/Collections": crates, playlists,
// files, ...) and their categories ("/Client/Librarian/CollectionCategories"). QML and the
// collection controllers read and select in both lists.
class SidebarController : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    SidebarController(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~SidebarController() override;

    const vey::refptr<Property>& collections() const { return m_collections; }
    const vey::refptr<Property>& collectionCategories() const { return m_categories; }
    // The selected entry of a list property; empty when none is selected.
    static QString selectedEntry(const vey::refptr<Property>& list);

    void stateChanged(Property* property) override;

signals:
    void collectionsChanged();

protected:
    virtual void categoriesChanged() {}
    virtual void onCollectionsChanged() { emit collectionsChanged(); }
    // Replaces the entries and selects the one named, or the given index when it is missing.
    void setCollections(const QStringList& entries, const QString& selected, int fallbackIndex);

private:
    vey::refptr<Property> m_collections;
    vey::refptr<Property> m_categories;
    vey::refptr<CollectionsPropertyFilter> m_filter;
};

// The sidebar of a player or console: the local library's collections, or those of the active
// streaming service when the category "Streaming" is selected.
class EmbeddedSidebarController : public SidebarController
{
    Q_OBJECT

public:
    // streaming: the streaming side (its property currentService names the active service);
    // may be null.
    EmbeddedSidebarController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                              QObject* streaming = nullptr);

    static QStringList localCollections();
    bool isCurrentCollectionHotList() const { return m_isHotList; }

    Q_INVOKABLE void updateCollections();
    Q_INVOKABLE void backToTessel();

signals:
    void isCurrentCollectionHotListChanged(bool isHotList);
    void collectionCategoriesChanged();

protected:
    void categoriesChanged() override;
    void onCollectionsChanged() override;

private:
    bool streamingSelected() const;

    QPointer<QObject> m_streaming;
    QString m_categoryKey;
    QMap<QString, QString> m_selectionByCategory;
    bool m_isHotList = false;
};
