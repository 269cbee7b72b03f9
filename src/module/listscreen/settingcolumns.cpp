/*
 * Sets up the list frame's columns from a constant table. For each row the column is fetched by
 * field name and given its configuration string; a row with a value list then gets two parallel
 * lists, the stored keys and the texts shown for them. The lists come from a host dictionary or
 * from literals in the table.
 */
#include "listscreen/settingcolumns.h"

#include <QString>
#include <QStringList>

#include "listframe/Base_ListFrame.h"
#include "sysparam/zkPubUtils.h"
#include "ui/grid/columneh.h"

namespace {

// One row of the table. dictionary is looked at first, so keys and texts count only when it is
// null; both are then needed, with the same number of parts.
struct ColumnDecl
{
    const char *field;
    const char *config;
    const char *dictionary;   // host dictionary of the value list, or null
    const char *keys;         // literal value list, or null
    const char *texts;
};

// The ten columns of a setting, in grid order.
constexpr ColumnDecl kColumns[] = {
    {"l_ztbh", "width=150;title=账套;align=left", "用户账套", nullptr, nullptr},
    {"vc_zqdm", "width=80;title=证券代码;align=left", nullptr, nullptr, nullptr},
    {"vc_zqjc", "width=120;title=证券名称;align=left", nullptr, nullptr, nullptr},
    {"l_zqlb", "width=80;title=证券类别;align=center", "证券类别", nullptr, nullptr},
    {"l_sclb", "width=80;title=市场类别;align=center", "交易市场", nullptr, nullptr},
    {"l_sfzt", "width=60;title=是否转投;align=center", nullptr, "0,1", "否,是"},
    {"l_ztms", "width=100;title=转投模式;align=center", nullptr, "1,2", "每日转投,按转投日期"},
    {"d_date", "width=140;title=转投时间;align=center", nullptr, nullptr, nullptr},
    {"vc_maker", "width=100;title=修改人;align=center", "用户列表", nullptr, nullptr},
    {"d_sjc", "width=140;title=修改时间;align=center", nullptr, nullptr, nullptr},
};

} // namespace

void declareSettingColumns(TBaseListFrame &frame)
{
    for (const ColumnDecl &decl : kColumns) {
        ui::TColumnEh *column = frame.FindColumn(decl.field, true);
        frame.ConfigColumn(column, decl.config);
        QStringList keys;
        QStringList texts;
        if (decl.dictionary) {
            const QString name = QString::fromUtf8(decl.dictionary);
            // Only the book list shows its codes beside the names.
            if (name == QLatin1String("用户账套"))
                FillDictionaryEx(name, &keys, &texts, true);
            else
                FillDictionary(name, &keys, &texts);
        } else if (decl.keys) {
            // Keys and texts pair by position: "0,1" with "否,是" shows 0 as 否 and 1 as 是.
            keys = QString::fromUtf8(decl.keys).split(',');
            texts = QString::fromUtf8(decl.texts).split(',');
        } else {
            // Neither source: the column gets no lists and shows its plain value.
            continue;
        }
        column->setKeyList(keys);
        column->setPickList(texts);
    }
}
