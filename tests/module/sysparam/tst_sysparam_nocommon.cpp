// Dictionaries and workbook reading when the host's common library cannot serve them: run with
// a copy of the service library in a folder where "zkCommon.dll" is missing (variant
// "nocommon"), or where it is a library without the two procedures ("noprocedure"). The
// server is real, so a dictionary that it does hold shows that the 0 comes from the library.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "embeddedtransport.h"

#include "data/recordset.h"
#include "support/commonvariants.h"
#include "sysparam/zkPubUtils.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/grants.h"
#include "zkfa/session.h"

namespace {

class NoCommonLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("FUNDHOST_CONFIG", dir.filePath("fundhost.conf").toLocal8Bit());
        QString error;
        auto transport = divrin::server::EmbeddedTransport::open(dir.filePath("demo.db"), 1, &error);
        ASSERT_TRUE(transport) << error.toStdString();
        ASSERT_TRUE(zkfa::setTransport(std::move(transport), &error)) << error.toStdString();
    }
    void TearDown() override
    {
        zkfa::logout();
        qunsetenv("FUNDHOST_CONFIG");
    }

    QTemporaryDir dir;
};

TEST_F(NoCommonLibrary, TheVariantsLibraryIsTheOneFound)
{
    const std::string variant = testsupport::commonVariant();
    ASSERT_TRUE(variant == "nocommon" || variant == "noprocedure") << variant;
    const bool markerFound = GetLibProcAddress("zkCommon.dll", "SysparamTestMarker") != nullptr;
    EXPECT_EQ(variant == "noprocedure", markerFound);
}

TEST_F(NoCommonLibrary, DictionaryGivesZeroAndLeavesTheLists)
{
    // The server has the dictionary: only the missing procedure can make the count 0.
    data::Variant reply;
    QString error;
    ASSERT_GE(BussinessMethod("Host_Dictionary", QStringLiteral("<Param name=\"用户账套\"/>"), reply, error), 0);
    const auto rows = XmlToRecordSet(reply);
    ASSERT_TRUE(rows && rows->recordCount() > 0);

    const QStringList keptValues{"v0", "v1"}, keptTexts{"t0", "t1"};
    for (const std::optional<bool> showValue : {std::optional<bool>(), std::optional<bool>(true)}) {
        QStringList values = keptValues, texts = keptTexts;
        const int count = showValue ? FillDictionaryEx(QStringLiteral("用户账套"), &values, &texts, showValue)
                                    : FillDictionary(QStringLiteral("用户账套"), &values, &texts);
        EXPECT_EQ(0, count);
        EXPECT_EQ(keptValues, values);
        EXPECT_EQ(keptTexts, texts);
    }
}

TEST_F(NoCommonLibrary, WorkbookIsNotReadAndNoTextIsGiven)
{
    const QString path = dir.filePath("import.xlsx");
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "账套", nullptr);
    worksheet_write_number(ws, 1, 0, 1, nullptr);
    ASSERT_EQ(LXW_NO_ERROR, workbook_close(wb));

    // Outputs of an earlier call must not survive.
    auto rs = std::make_shared<data::Recordset>(std::vector<data::FieldDef>{{"F1", data::FieldType::Text}});
    QString error = QStringLiteral("stale");
    EXPECT_FALSE(ReadExcelToRecordset("select * from [$A1:IU65535]", path, false, rs, error));
    EXPECT_FALSE(rs);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    return testsupport::runInCommonVariants(argc, argv, ZK_COMMON_VARIANTS_DIR, [](int argc, char **argv) {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    });
}
