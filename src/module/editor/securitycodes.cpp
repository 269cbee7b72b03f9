/*
 * Loads the securities from the server into the combo box: one call, its reply read as a rowset,
 * then one item a row added to both lists, closed by FinishItems.
 */
#include "securitycodes.h"

#include "data/recordset.h"
#include "zkfa/adodata.h"
#include "zkfa/bussinessmethod.h"
#include "zklib/comboboxvalue.h"
#include "zklib/msgbox.h"

bool fillSecurityCodes(TzkComboBoxValue &codes, QWidget *owner)
{
    data::Variant reply;
    QString error;
    // A negative result without a text shows nothing and ends in the true below, so the caller's
    // set-up goes on with no items added.
    if (BussinessMethod(QStringLiteral("Divrin_FillZqdm"), QStringLiteral("<Param />"), reply, error) < 0) {
        if (!error.isEmpty()) {
            zkMsgBox(owner, error, QStringLiteral("证券代码填充"), zk::MbIconWarning);
            return false;
        }
    } else if (const auto rs = zkfa::readRowset(reply, &error, {QStringLiteral("l_zqnm"), QStringLiteral("vc_zqdm"),
                                                                QStringLiteral("vc_zqjc")});
               !error.isEmpty()) {
        zkMsgBox(owner, error, QStringLiteral("证券代码填充"), zk::MbIconWarning);
    } else if (rs && rs->recordCount() > 0) {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            const QString value = TpsADOData::GetFieldValue(*rs, QStringLiteral("l_zqnm")).toString();
            // Code 000001 with name ABC gives "000001  ABC"; the item's value stays l_zqnm.
            const QString text = TpsADOData::GetFieldValue(*rs, QStringLiteral("vc_zqdm")).toString()
                + QStringLiteral("  ")
                + TpsADOData::GetFieldValue(*rs, QStringLiteral("vc_zqjc")).toString();
            codes.AddItemValue(text, value);
            codes.AddItemValue2(text, value);
        }
        codes.FinishItems(true);
    }
    return true;
}
