#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWindow;
class TesselWindowHandler;

// The services the skin's script root ("Tessel") offers beside the state tree: files and
// folders by URL, label shortening, number formatting, window placement, host queries and
// running a command. The script root derives from it and hands it the GUI window.
class TesselScriptRootServices : public QObject
{
    Q_OBJECT
public:
    static constexpr uint NoHardwareCheck = 0xFFFFFFFFu;

    explicit TesselScriptRootServices(QObject* parent = nullptr);
    ~TesselScriptRootServices() override;

    // The GUI window that raise and setGeometry act on; none at first.
    void setGuiWindow(QWindow* window);
    QWindow* guiWindow() const;
    TesselWindowHandler* windowHandler() const { return m_windowHandler; }

    // The shortening steps of abbreviate over any width measure (the slot uses the font's).
    static QString abbreviateText(const QString& text, int availableSpace,
                                  const std::function<int(const QString&)>& width);
    // The key number of a key name in any of the library's notations; -1 for no key name.
    static int keyIndexOfName(const QString& key);

public slots:
    void raise();
    QString localMusicFolder();
    QString abbreviate(const QString& str, int availableSpace, const QFont& font);
    void sleepFor(int msecs);
    QString getOperatingSystem() { return QStringLiteral("Linux"); }
    void fullscreenWindowOnScreen(QWindow* window, int location, int visibility);
    void showOnScreenKeyboard() {}
    void hideOnScreenKeyboard() {}
    void setGeometry(int width, int height);
    bool urlExists(const QUrl& url);
    QStringList entryList(const QUrl& url, const QStringList& nameFilters, bool recursive);
    QString localFileFromUrl(const QUrl& url);
    QUrl urlFromLocalFile(const QString& localFile);
    QStringList removeFileTypesFromList(const QStringList& fileTypes, const QStringList& list);
    QString roundNumber(double number, int decimals);
    QString hostName();
    bool isDirectory(const QUrl& url);
    // Runs a command text through "/bin/sh -c"; for the skin's own fixed commands only.
    QString executeCommand(const QString& command);
    // Runs a program with arguments, no shell: the form for anything that carries data
    // (names of drives, files or state texts).
    QString executeProgram(const QString& program, const QStringList& arguments);
    void shutdownOS() {}
    int getKeyIndex(const QString& key) { return keyIndexOfName(key); }
    // The board's SD-card interface lines; 0xFFFFFFFF off the device or when unreadable.
    uint getHardwareCheckRegisterValue();
    bool contains(const QStringList& list, const QString& value);
    void writeToFile(const QString& filename, const QString& content);

protected slots:
    QString getTextFromFile(const QUrl& url);
    QString writeTextToFile(const QUrl& url, const QString& text, bool append);
    QString writeTextToFile(const QUrl& url, const QString& text)
    {
        return writeTextToFile(url, text, false);
    }
    QString removeFile(const QUrl& url);
    void revealPathInFileManager(const QString&) {}
    QString resolvePath(const QString& path);

private:
    QPointer<QWindow> m_window;
    TesselWindowHandler* m_windowHandler = nullptr;
};
