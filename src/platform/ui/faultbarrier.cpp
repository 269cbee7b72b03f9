/*
 * Turns caught exceptions into a text for the operator and passes it to the installed reporter, or
 * to the log when there is none or it throws. guarded() reports on the spot, while a FaultLatch
 * comes through trip(), which posts its report to the event loop. One flag for the whole process
 * keeps latch reports from piling up.
 */
#include "ui/faultbarrier.h"

#include <new>
#include <stdexcept>

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

namespace ui {

namespace {

FaultReporter &reporter()
{
    static FaultReporter installed;
    return installed;
}

// A report of a latch waiting in the event queue or on screen.
bool &quietReportOpen()
{
    static bool open = false;
    return open;
}

bool writtenForOperator(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80)   // CJK and later: a text of ours, not a library's
            return true;
    return false;
}

QString explained(const char *what, const QString &kind)
{
    const QString text = QString::fromUtf8(what ? what : "").trimmed();
    if (writtenForOperator(text))
        return text;
    // For example, what() of "stoi" under the general kind gives "程序内部错误，操作未能完成（stoi）"; a null or
    // blank what() gives the kind alone.
    return text.isEmpty() ? kind : QStringLiteral("%1（%2）").arg(kind, text);
}

} // namespace

void setFaultReporter(FaultReporter installed)
{
    reporter() = std::move(installed);
}

void reportFault(const QString &caption, const QString &text)
{
    if (reporter()) {
        try {
            reporter()(caption, text);
            return;
        } catch (...) {
            // A reporter that fails itself: the log below is all that is left.
        }
    }
    qWarning().noquote() << caption << text;
}

QString faultText(const std::exception_ptr &error)
{
    try {
        // Rethrowing is the way to sort by type, and the pointer must not be null. bad_alloc and
        // length_error derive from std::exception, so their handlers have to stand before it.
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        return QStringLiteral("内存不足，操作未能完成");
    } catch (const std::length_error &e) {
        return explained(e.what(), QStringLiteral("数据过大，操作未能完成"));
    } catch (const std::exception &e) {
        return explained(e.what(), QStringLiteral("程序内部错误，操作未能完成"));
    } catch (...) {
        return QStringLiteral("程序内部错误（未知异常），操作未能完成");
    }
}

void FaultLatch::trip(const QString &caption, const std::exception_ptr &error) noexcept
{
    if (m_tripped)
        return;
    // Stays set until run() succeeds: three failing runs give one report, and a failure after a
    // good run is reported again.
    m_tripped = true;
    try {
        const QString text = faultText(error);
        if (quietReportOpen() || !QCoreApplication::instance()) {
            if (!QCoreApplication::instance())
                reportFault(caption, text);
            return;
        }
        quietReportOpen() = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [caption, text] {
                reportFault(caption, text);
                // Cleared only after the reporter returns, so a message box that blocks there
                // holds back other latches while it is open.
                quietReportOpen() = false;
            },
            Qt::QueuedConnection);
    } catch (...) {
        // If posting fails, the queued call that clears the flag never comes; left set, it would
        // silence every latch from then on.
        quietReportOpen() = false;
    }
}

} // namespace ui
