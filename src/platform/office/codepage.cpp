#include "codepage_p.h"

#include <cerrno>

#include <iconv.h>

#include <vector>

namespace office::biff {

namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

QByteArray iconvName(uint16_t codePage)
{
    switch (codePage) {
    case 367: return QByteArrayLiteral("ASCII");
    case 10000:
    case 32768: return QByteArrayLiteral("MACINTOSH");
    case 32769: return QByteArrayLiteral("CP1252");
    default: return "CP" + QByteArray::number(codePage);
    }
}

} // namespace

TextCodePage::TextCodePage() = default;

TextCodePage::~TextCodePage()
{
    if (m_iconv)
        iconv_close(static_cast<iconv_t>(m_iconv));
}

bool TextCodePage::set(uint16_t codePage)
{
    if (m_iconv) {
        iconv_close(static_cast<iconv_t>(m_iconv));
        m_iconv = nullptr;
    }
    // 1200 (UTF-16) in an 8-bit file is a writer's slip: its texts are Latin-1.
    if (codePage == 1200 || codePage == 28591)
        return true;
    const iconv_t cd = iconv_open("UTF-16LE", iconvName(codePage).constData());
    if (cd == kNone)
        return false;
    m_iconv = cd;
    return true;
}

QString TextCodePage::decode(const unsigned char *data, qsizetype size) const
{
    if (size <= 0)
        return {};
    if (!m_iconv)
        return QString::fromLatin1(reinterpret_cast<const char *>(data), size);
    const auto cd = static_cast<iconv_t>(m_iconv);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // No code page makes more than one UTF-16 pair of a byte.
    std::vector<char16_t> out(size_t(size) * 2 + 2);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(data));
    size_t inLeft = size_t(size);
    char *to = reinterpret_cast<char *>(out.data());
    size_t toLeft = out.size() * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &toLeft) != size_t(-1))
            break;
        if (errno == E2BIG || toLeft < 2)
            break;
        // A byte that starts no character, or a character cut at the end: one U+FFFD, go on.
        *reinterpret_cast<char16_t *>(to) = u'\uFFFD';
        to += 2;
        toLeft -= 2;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    const qsizetype units = qsizetype((reinterpret_cast<char16_t *>(to) - out.data()));
    return QString(reinterpret_cast<const QChar *>(out.data()), units);
}

} // namespace office::biff
