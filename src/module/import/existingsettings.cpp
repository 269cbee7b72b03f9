/*
 * Fetches the existing settings from the server and appends them row by row to the caller's
 * KnownSettings, with dates in the text form the row checks produce. A false return means the call
 * or the reading of its reply failed; a missing column or an unusable date leaves as an exception
 * instead.
 */
#include "import/existingsettings.h"

#include "data/ansicodepage.h"
#include "data/dataerror.h"
#include "data/recordset.h"
#include "import/knownsettings.h"
#include "zkfa/bussinessmethod.h"
#include "zklib/dates.h"

namespace zkimport {

bool loadKnownSettings(const QString &verify, KnownSettings &known, QString &error)
{
    error.clear();
    data::Variant reply;
    const QString parameters = QStringLiteral("<Param Verify=\"%1\" ztbh=\"0\" sclb=\"3\"/>").arg(verify);
    if (BussinessMethod(QStringLiteral("Divrin_List_Excel"), data::AnsiCodePage::fromUnicode(parameters),
                        reply, error) < 0)
        return false;
    // Settings that cannot be read would let duplicates through: the import stops instead.
    const auto records = zkfa::readRowset(reply, &error);
    if (!error.isEmpty())
        return false;
    if (!records || records->recordCount() < 1)
        return true;

    // Resolves the columns once, ahead of the loop, so a missing one throws before any entry is
    // appended.
    const auto field = [&](const char *name) {
        const int index = records->fieldIndex(QString::fromLatin1(name));
        if (index < 0)
            throw data::DataError(QStringLiteral("字段“%1”不存在").arg(QString::fromLatin1(name)));
        return index;
    };
    const int ztbh = field("l_ztbh"), zqnm = field("l_zqnm"), sfzt = field("l_sfzt"),
              ztms = field("l_ztms"), date = field("d_date");
    known.reserve(records->recordCount());
    for (records->moveFirst(); !records->eof(); records->moveNext()) {
        KnownSettings::Entry entry{records->value(ztbh).toString(), records->value(zqnm).toString(),
                                   records->value(sfzt).toString(), records->value(ztms).toString(), {}};
        // An empty date leaves ztrq empty. Duplicate checks compare ztrq as plain text, so both
        // sides must come out of zkDateToStr.
        const QString dateText = records->value(date).toString();
        // The text goes back through the short date format, as the settings' dates are read.
        if (!dateText.isEmpty())
            entry.ztrq = zkDateToStr(data::Variant(dateText).toOleDate());
        known.append(entry);
    }
    return true;
}

} // namespace zkimport
