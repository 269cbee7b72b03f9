/*
 * Supplies the rows, the typed record set made from them and a shown window with a list frame,
 * which the tests then drive by mouse, keys and commands. Each reload of the frame runs a handler
 * that builds a new record set from the harness's own rows, so a change to the rows shows up only
 * after the next reload.
 */
#pragma once

// A small data set of setting records and a shown frame over it, for the list frame tests.

#include <memory>

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include "data/dataerror.h"
#include "data/dataset.h"
#include "data/recordset.h"
#include "listframe/Base_ListFrame.h"
#include "ui/screen.h"

namespace fixture {

// The texts are bare pointers that are not copied here, so they must outlive the row, as string
// literals do.
struct Setting
{
    int bh;
    int ztbh;
    const char *zqdm;
    const char *zqjc;
    int xgbz;
    const char *maker;
    double rate;   // a decimal with two places
};

// Eight settings; l_bh is the key. Row i (1-based) has l_bh = 10 * i.
inline std::vector<Setting> settings()
{
    // Tests depend on these values: xgbz is 0, 1, 2, 3 in the first four rows, for example.
    return {
        {10, 1, "600001", "Alpha Fund", 0, "1", 1.5},   {20, 1, "600002", "beta fund", 1, "2", 2.25},
        {30, 2, "510050", "GAMMA", 2, "1", 3.0},        {40, 2, "600003", "delta 60", 3, "3", 12.5},
        {50, 3, "000001", "Epsilon", 0, "2", 0.75},     {60, 3, "160001", "zeta", 0, "1", 1234.5},
        {70, 4, "600004", "Eta Fund", 0, "2", 7.1},     {80, 4, "700001", "theta", 0, "3", 8.0},
    };
}

inline std::shared_ptr<data::Recordset> recordset(const std::vector<Setting> &rows = settings())
{
    // appendRow below gives its values by position, so both lists must keep the same order.
    std::vector<data::FieldDef> fields{
        {"l_bh", data::FieldType::Integer},   {"l_ztbh", data::FieldType::Integer},
        {"vc_zqdm", data::FieldType::Text},   {"vc_zqjc", data::FieldType::Text},
        {"l_xgbz", data::FieldType::Integer}, {"vc_maker", data::FieldType::Text},
        {"vc_fhr", data::FieldType::Text},    {"n_rate", data::FieldType::Decimal, 18, 2},
    };
    auto rs = std::make_shared<data::Recordset>(fields);
    for (const Setting &s : rows) {
        // vc_fhr is null in every row. The rate is stored as a whole number of hundredths, so 2.25
        // becomes 225 with scale 2; rounding keeps a product just below a whole number from losing
        // a hundredth.
        rs->appendRow({s.bh, s.ztbh, QString(s.zqdm), QString(s.zqjc), s.xgbz, QString(s.maker),
                       data::Variant::null(), data::Variant::decimal(std::llround(s.rate * 100), 2)});
    }
    rs->moveFirst();
    return rs;
}

// A frame in a window, its data set reloaded by OnRefresh from `rows` (which tests change).
struct Harness
{
    QWidget window;
    TBaseListFrame *frame;
    data::DataSet dataSet;
    std::vector<Setting> rows = settings();
    // The constructor's own reload counts too, so a test starts at 1.
    int refreshes = 0;

    explicit Harness(const QString &lookField = "L_BH")
    {
        window.resize(900, 400);
        frame = new TBaseListFrame(&window);
        frame->resize(900, 400);
        frame->SetLookField(lookField);
        // The handler captures this harness and hands out the same data set object each time, with
        // a new record set in it.
        frame->SetOnRefresh([this](data::DataSet *&ds) {
            ++refreshes;
            dataSet.setRecordset(recordset(rows));
            ds = &dataSet;
        });
        // True adds a missing column, false only looks one up, so the columns must exist before
        // they are configured below.
        for (const char *field : {"l_bh", "vc_zqdm", "vc_zqjc", "n_rate"})
            frame->FindColumn(field, true);
        frame->ConfigColumn(frame->FindColumn("l_bh", false), "width=50;title=编号");
        frame->ConfigColumn(frame->FindColumn("vc_zqdm", false), "width=80;title=证券代码;align=left");
        frame->ConfigColumn(frame->FindColumn("vc_zqjc", false), "width=120;title=证券名称;align=left");
        frame->ConfigColumn(frame->FindColumn("n_rate", false), "width=80;title=比例;align=right");
        frame->FindColumn("n_rate", false)->setDisplayFormat("#,##0.000");
        frame->ReloadData();
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }

    ui::TDBGridEh *grid() const { return frame->DBGridEh1; }
    int columnOf(const QString &field) const { return frame->FindColumn(field, false)->index(); }

    // A real click on a data cell of the record.
    void click(int recNo, const QString &field, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = {})
    {
        // Records count from 1, so record 5 is key 50 in the standard rows.
        const ui::GridPlace place = grid()->cellPlace(columnOf(field), recNo);
        QTest::mouseClick(place.widget, button, mods, place.rect.center());
    }
    void clickTitle(const QString &field)
    {
        const ui::GridPlace place = grid()->titlePlace(columnOf(field));
        QTest::mouseClick(place.widget, Qt::LeftButton, {}, place.rect.center());
    }
    QList<int> selectedKeys() const
    {
        QList<int> keys;
        for (int i = 0; i < frame->Selected().Count(); ++i)
            keys << frame->Selected().Get(i).toInt();
        return keys;
    }
};

} // namespace fixture

// A test datum inside an expression (QFETCH declares a variable).
#define FETCH(Type, name) (*static_cast<Type *>(QTest::qData(#name, ::qMetaTypeId<Type>())))
