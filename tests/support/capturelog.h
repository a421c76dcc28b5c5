/*
 * Swaps in a Qt message handler for the object's lifetime and collects the text of one category's
 * messages. The handler is a static function and finds its object through static members, so one
 * instance may live at a time.
 */
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// Keeps one log category's lines (the capture log, "tobrinel.capture", unless
// told otherwise) while it lives.
class CaptureLog
{
public:
    explicit CaptureLog(QByteArray category = "tobrinel.capture")
    {
        s_category = std::move(category);
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&CaptureLog::handle);
    }
    ~CaptureLog()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    CaptureLog(const CaptureLog &) = delete;
    CaptureLog &operator=(const CaptureLog &) = delete;

    [[nodiscard]] const QStringList &lines() const { return m_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // Messages of other categories go no further: the replaced handler is not called while
        // this one stands.
        if (s_lines && context.category && QByteArray(context.category) == s_category)
            s_lines->append(message);
    }
    static inline QStringList *s_lines = nullptr;
    static inline QByteArray s_category;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace testsupport
