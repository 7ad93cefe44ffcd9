#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

// Tells QML whether a folder has sub-folders; the look runs on Qt's global thread pool and
// reads true while it runs, so that a slow drive never holds the GUI thread.
class TesselHasSubDirTester : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool hasSubDir READ hasSubDir NOTIFY hasSubDirChanged)
public:
    struct Result
    {
        QString path;
        bool hasSubDir = false;
    };

    explicit TesselHasSubDirTester(QObject* parent = nullptr);
    ~TesselHasSubDirTester() override;

    const QString& path() const { return m_path; }
    bool hasSubDir() const { return m_hasSubDir; }

public slots:
    void setPath(const QString& path);
    void setHasSubDir(bool hasSubDir);

signals:
    void pathChanged(const QString& path);
    void hasSubDirChanged(bool hasSubDir);

private slots:
    void onSubDirCheckDone(const TesselHasSubDirTester::Result& result);

private:
    QString m_path;
    bool m_hasSubDir = false;
    QFuture<Result> m_check;
};

Q_DECLARE_METATYPE(TesselHasSubDirTester::Result)
