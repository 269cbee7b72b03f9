#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include <QDate>
#include <QDateTime>
#include <QString>

namespace divrin::server {

// The text forms both stores keep and exchange: yyyy-MM-dd and yyyy-MM-ddTHH:mm:ss, empty for
// a null date or time.
QString dateText(const QDate &date);
QString dateTimeText(const QDateTime &dateTime);

// Fast readers of those forms (a blank instead of the T is read too), since lists read many
// thousands of them. Times are wall-clock times, read without a time zone.
QDate parseDate(const char *p, int length);
QDateTime parseDateTime(const char *p, int length);

// Long lists repeat few distinct texts (operators, securities): they share one QString each
// instead of converting every row's bytes again.
class TextCache
{
public:
    QString text(const char *p, int length)
    {
        auto it = m_texts.find(std::string_view(p, std::size_t(length)));
        if (it == m_texts.end())
            it = m_texts.emplace(std::string(p, std::size_t(length)), QString::fromUtf8(p, length)).first;
        return it->second;
    }

private:
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
};

} // namespace divrin::server
