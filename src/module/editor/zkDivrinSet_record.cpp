// Putting a record into the editor's fields, and the review view that marks in red what a
// pending modification changed; what a control shows is controlvalues.h's.

#include <algorithm>

#include <QRadioButton>

#include "controlvalues.h"
#include "zkDivrinSet.h"
#include "zkfa/adodata.h"
#include "zklib/msgbox.h"

namespace {

// Tells the user about the field as well as answering, so the callers only skip that pair and go
// on with the next.
bool fieldMissing(const data::Recordset &recordset, const QString &name, QWidget *owner)
{
    if (recordset.fieldIndex(name) >= 0)
        return false;
    zkMsgBox(owner, QStringLiteral("未找到字段『") + name + QStringLiteral("』"),
             QStringLiteral("错误"), zk::MbIconStop);
    return true;
}

} // namespace

void TDivrinSet::ShowRecord(data::Recordset &recordset, const QList<QWidget *> &controls,
                            const QStringList &fieldNames)
{
    // Should the lists differ in length, the surplus entries are ignored.
    const qsizetype pairs = std::min(controls.size(), fieldNames.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        QWidget *control = controls[i];
        if (!control || IsGraphicControl(control) || fieldMissing(recordset, fieldNames[i], this))
            continue;
        showValue(control, TpsADOData::GetFieldValue(recordset, fieldNames[i]));
    }
}

void TDivrinSet::MarkChanges(data::Recordset &recordset, const QList<QWidget *> &controls,
                             const QStringList &fieldNames)
{
    const qsizetype pairs = std::min(controls.size(), fieldNames.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        QWidget *control = controls[i];
        if (!control || IsGraphicControl(control) || fieldMissing(recordset, fieldNames[i], this))
            continue;
        // Needs the recordset on the committed row while the controls still show the pending one;
        // a control that does not show the old value is one the change touched.
        if (!showsValue(control, TpsADOData::GetFieldValue(recordset, fieldNames[i])))
            markChanged(control);
    }
}

void TDivrinSet::RadioButton2Click()
{
    // Set by LoadRecord only for a modification that came with its committed row; otherwise there
    // is nothing to switch to.
    if (!FOrigData)
        return;
    FOrigData->setFilter(RadioButton2->isChecked() ? QStringLiteral("l_xgbz>0")
                                                   : QStringLiteral("l_xgbz=0"));
    FOrigData->moveFirst();
    if (FOrigData->eof())
        return;
    ShowRecord(*FOrigData, FieldControls(), FieldNames());
    // The other version may have another 是否转投 or 转投模式, and showing it runs no field rule, so the
    // read-only states are worked out again.
    if (FMode == emEdit)
        followLoadedValues();
}
