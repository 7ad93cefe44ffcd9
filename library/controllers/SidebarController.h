#pragma once

#include "library/controllers/CollectionsPropertyFilter.h"
#include "core/statetree/StateNode.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class IntegrationController;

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

// The sidebar of a desktop: the library's lists and the files, with the libraries of the other
// DJ programs whose integration the preferences switch on. Switching one on starts its import
// (iTunes and Serato), switching it off stops a running one.
class DesktopSidebarController : public SidebarController
{
    Q_OBJECT

public:
    // selectRoot: the crates' select-root operation, run when the selected program's entry
    // leaves the list; may be empty. Any integration controller may be null.
    DesktopSidebarController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                             std::function<void()> selectRoot, IntegrationController* iTunes,
                             IntegrationController* serato, IntegrationController* traktor,
                             IntegrationController* rekordBox);
    ~DesktopSidebarController() override;

    // "Crates", "Playlists", the programs last seen switched on, "Files".
    QStringList desktopCollections() const;

    void stateChanged(Property* property) override;

private:
    struct Integration
    {
        QLatin1String name;
        vey::refptr<Property> preference;
        bool lastSeen = false;
        QPointer<IntegrationController> controller;
        // Switching the preference on starts the program's import.
        bool startsUpdate = false;
    };

    void preferenceChanged(Integration& integration);

    std::function<void()> m_selectRoot;
    std::array<Integration, 4> m_integrations;
};

// The sidebar of a player or console: the local library's collections, or those of the active
// streaming service when the category "Streaming" is selected.
class EmbeddedSidebarController : public SidebarController
{
    Q_OBJECT

public:
    // streaming: the streaming side, may be null. Its property currentService names the active
    // service, and its invokable activeCollections(QString service) -> QVariantList lists the
    // collection kinds that service offers (1 playlists, 2 search); an unknown service lists none.
    EmbeddedSidebarController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                              QObject* streaming = nullptr);

    static QStringList localCollections();
    // The streaming side comes after the library; its collections show from then on.
    void setStreaming(QObject* streaming);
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
    QStringList streamingCollections() const;

    QPointer<QObject> m_streaming;
    QString m_categoryKey;
    QMap<QString, QString> m_selectionByCategory;
    bool m_isHotList = false;
};
