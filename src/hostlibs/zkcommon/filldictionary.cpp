/*
 * Asks the server for one named dictionary and hands its rows back as two parallel lists, values
 * and texts. The name is escaped into a small XML parameter, the reply is turned into a recordset,
 * and the rows are gathered in local lists that reach the caller after the whole set has been
 * read. A failed call, a reply without rows and an exception all end in a count of 0.
 */
#include "zkcommon.h"

#include "data/recordset.h"
#include "zkfa/adodata.h"
#include "zkfa/bussinessmethod.h"

namespace {

// Works in one pass over the input, so an ampersand it writes itself is not escaped again: a<b
// becomes a&lt;b.
QString escapeAttribute(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        default: out += c; break;
        }
    }
    return out;
}

QString fieldText(const data::Recordset &rows, int field)
{
    if (field < 0)
        return {};
    const data::Variant v = TpsADOData::GetFieldValue(rows, field);
    return v.isNullOrEmpty() ? QString() : v.toString();
}

} // namespace

// The host dictionary from the server ("Host_Dictionary": rows vc_value, vc_text in order).
// The lists are replaced only when the dictionary has entries; on a failure or an empty
// dictionary they stay as they were and the count is 0.
int FillDictionaryToItems(const char *dictName, QStringList *values, QStringList *texts)
{
    try {
        if (!dictName)
            return 0;
        const QString parameters =
            QStringLiteral("<Param name=\"%1\"/>").arg(escapeAttribute(QString::fromUtf8(dictName)));
        data::Variant reply;
        QString error;
        if (BussinessMethod(QStringLiteral("Host_Dictionary"), parameters, reply, error) < 0)
            return 0;
        const std::shared_ptr<data::Recordset> rows = XmlToRecordSet(reply);
        if (!rows || rows->recordCount() == 0)
            return 0;
        int valueField = rows->fieldIndex(QStringLiteral("vc_value"));
        int textField = rows->fieldIndex(QStringLiteral("vc_text"));
        // With neither name present the fields go by position, and a single field serves as both
        // value and text. If just one name is missing, its index stays negative and fieldText
        // gives empty strings, which keeps the lists equally long.
        if (valueField < 0 && textField < 0) {
            valueField = 0;
            textField = rows->fieldCount() > 1 ? 1 : 0;
        }
        QStringList newValues;
        QStringList newTexts;
        for (rows->moveFirst(); !rows->eof(); rows->moveNext()) {
            newValues.append(fieldText(*rows, valueField));
            newTexts.append(fieldText(*rows, textField));
        }
        if (values)
            *values = newValues;
        if (texts)
            *texts = newTexts;
        return int(newValues.size());
    } catch (...) {
        return 0;
    }
}
