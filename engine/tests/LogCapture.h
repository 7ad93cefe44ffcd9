/*
 * Swaps in its own Qt message handler while the object lives and keeps each message as "category:
 * text", so that a test can count the messages containing some text.
 */
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <mutex>

// Collects log messages for the life of the object (one at a time).
class LogCapture
{
public:
    explicit LogCapture(const QString& rules = QString())
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
        if (!rules.isEmpty())
            QLoggingCategory::setFilterRules(rules);
    }
    ~LogCapture()
    {
        // The previous handler goes back first, so new messages no longer come here while the rest
        // is undone.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_self = nullptr;
    }

    QStringList messages() const
    {
        // Qt calls the handler on the thread that logs, so reading takes the same lock and returns
        // a copy.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    int count(const QString& part) const { return messages().filter(part).size(); }

private:
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (LogCapture* self = s_self) {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_messages << QString::fromLatin1(context.category ? context.category : "") + ": " +
                                    message;
        }
    }

    inline static LogCapture* s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_messages;
};
