#pragma once

#include <QObject>
#include <QString>

// What the browser's list views share, whatever fills them (the library's list trees, the
// file browser, the streaming services' lists): the path of the selection as shown, and the
// signals around a selection.
class AbstractListsController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString selectedPath READ selectedPath NOTIFY selectedPathChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectedPathChanged)

public:
    explicit AbstractListsController(QObject* parent = nullptr) : QObject(parent) {}

    // The selection's titles joined with "/", and its last title.
    QString selectedPath() const { return m_selectedPath; }
    QString selectedTitle() const { return m_selectedTitle; }
    bool isActive() const { return m_active; }

public slots:
    void setActive(bool active) { m_active = active; }
    // Goes back to the top of the tree (the desktop sidebar's reset).
    virtual void selectRoot() {}

signals:
    void aboutToSelect();
    void selectedPathChanged(const QString& selectedPath);

protected:
    void setSelectedPath(const QString& path, const QString& title)
    {
        m_selectedPath = path;
        m_selectedTitle = title;
        emit selectedPathChanged(m_selectedPath);
    }

private:
    bool m_active = false;
    QString m_selectedPath;
    QString m_selectedTitle;
};
