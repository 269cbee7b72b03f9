/*
 * Converts between QString and the host's narrow code page, both ways through convert. The code
 * page name is one setting for the process, guarded by a mutex; a conversion takes its own copy,
 * so setName affects later conversions and not a running one.
 */
#include "ansicodepage.h"

#include <cerrno>
#include <mutex>

#include <QList>

#include <iconv.h>

#include "dataerror.h"

namespace data {

namespace {

std::mutex g_mutex;
QString g_name = QStringLiteral("GBK");

// One conversion with iconv. An input sequence the target lacks becomes '?' and the
// conversion goes on with the next input unit (inUnit bytes), so no text is lost silently.
QByteArray convert(const QByteArray &from, const char *fromCode, const char *toCode,
                   std::size_t inUnit, const QByteArray &replacement)
{
    // iconv_open takes the target first, the reverse of this function's order.
    iconv_t cd = iconv_open(toCode, fromCode);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw DataError(QStringLiteral("未知的代码页：%1 或 %2")
                            .arg(QString::fromLatin1(fromCode), QString::fromLatin1(toCode)));
    QByteArray out;
    out.reserve(from.size() * 2 + 16);
    char *in = const_cast<char *>(from.constData());
    std::size_t inLeft = from.size();
    char buffer[4096];
    while (inLeft > 0) {
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Appended before the result is examined, because iconv may have converted a good part
        // before it stopped.
        out.append(buffer, outPtr - buffer);
        if (rc != static_cast<std::size_t>(-1))
            break;
        // The buffer was merely full; `in` and `inLeft` have advanced, so the next pass resumes
        // there.
        if (errno == E2BIG)
            continue;
        // EILSEQ or an incomplete sequence at the end: replace one unit and go on.
        out.append(replacement);
        const std::size_t skip = std::min(inUnit, inLeft);
        in += skip;
        inLeft -= skip;
    }
    char *outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // A null input makes iconv write what a stateful encoding needs to return to its initial
    // state.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    iconv_close(cd);
    return out;
}

QByteArray currentName()
{
    std::lock_guard lock(g_mutex);
    return g_name.toLatin1();
}

} // namespace

QString AnsiCodePage::name()
{
    std::lock_guard lock(g_mutex);
    return g_name;
}

void AnsiCodePage::setName(const QString &name)
{
    std::lock_guard lock(g_mutex);
    // The name isn't checked here; an unknown one shows as a DataError at the next conversion of a
    // non-empty text.
    g_name = name;
}

QByteArray AnsiCodePage::fromUnicode(const QString &text)
{
    if (text.isEmpty())
        return {};
    // One unit per code point, so an emoji missing from the code page becomes one '?', not one for
    // each surrogate.
    const QList<uint> ucs4 = text.toUcs4();
    const QByteArray in(reinterpret_cast<const char *>(ucs4.constData()),
                        ucs4.size() * qsizetype(sizeof(uint)));
    return convert(in, "UTF-32LE", currentName().constData(), 4, "?");
}

QString AnsiCodePage::toUnicode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // The skip unit is one byte, so after an invalid byte the next one is tried as a new start.
    const QByteArray utf8 = convert(bytes, currentName().constData(), "UTF-8", 1, "?");
    return QString::fromUtf8(utf8);
}

} // namespace data
