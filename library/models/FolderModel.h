#pragma once

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QString>

#include <memory>

class QDirIterator;

// The sub-folders of one folder for QML, read on Qt's global thread pool in slices of at most
// 100 ms, so that a large folder or a network share never blocks the screen.
class FolderModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(QString rootPath READ rootPath WRITE setRootPath NOTIFY rootPathChanged)
    Q_PROPERTY(bool isFetching READ isFetching WRITE setIsFetching NOTIFY isFetchingChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty WRITE setIsEmpty NOTIFY isEmptyChanged)

public:
    enum Roles
    {
        FullPath = Qt::UserRole + 1
    };
    Q_ENUM(Roles)

    struct GatherResult
    {
        std::shared_ptr<QDirIterator> iterator; // empty once the folder is read to its end
        QList<QFileInfo> folders;
    };

    explicit FolderModel(QObject* parent = nullptr);
    ~FolderModel() override;

    // One slice: the folders found within about 100 ms, none of those already known.
    static GatherResult gather(std::shared_ptr<QDirIterator> iterator, const QString& rootPath,
                               const QList<QFileInfo>& known);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    bool isFetching() const { return m_isFetching; }
    bool isEmpty() const { return m_isEmpty; }

    // Reads the folder again from its start; the rows stay shown and are reconciled at the end.
    Q_INVOKABLE void refresh();

public slots:
    QString rootPath() const { return m_rootPath; }
    void setRootPath(const QString& path);
    void setIsFetching(bool fetching);
    void setIsEmpty(bool empty);
    void onGatherFinished();

signals:
    void rootPathChanged(const QString& rootPath);
    void isFetchingChanged(bool isFetching);
    void isEmptyChanged(bool isEmpty);

private:
    void reconcileWithRefresh();

    QString m_rootPath;
    QFutureWatcher<GatherResult> m_watcher;
    QFuture<GatherResult> m_gather;
    bool m_complete = true;
    std::shared_ptr<QDirIterator> m_iterator;
    QList<QFileInfo> m_rows;
    QList<QFileInfo> m_refreshRows;
    bool m_refreshing = false;
    bool m_isFetching = false;
    bool m_isEmpty = true;
};
