// The list screen and the editor against a server whose replies come back damaged (renamed
// and missing fields, values of the wrong type, empty, truncated and 100 MB rowsets, a reply
// after the time-out, a failure with a 10,000-character text): the screen stays up, says what
// failed, and works again with the next good reply.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "editor/dlgcontrols.h"
#include "editor/zkDivrinSet.h"
#include "listscreen/zkShowDivrinForm.h"
#include "screentestenv.h"
#include "ui/action.h"
#include "zklib/comboboxvalue.h"

using namespace screentest;
using testsupport::Damage;
using testsupport::hasCjk;

Q_DECLARE_METATYPE(testsupport::Damage)

namespace {

struct DamageCase
{
    const char *name;
    Damage damage;
    const char *field;
    bool reported;   // the operator is told; otherwise the reply is one a server may give
};

// The damages a reply of the list can suffer, with the field they hit.
const DamageCase kListDamages[] = {
    {"renamed key", Damage::RenamedField, "l_bh", true},
    {"missing key", Damage::MissingField, "l_bh", true},
    {"missing book", Damage::MissingField, "l_ztbh", true},
    {"key of the wrong type", Damage::WrongValue, "l_bh", true},
    {"status as text", Damage::WrongType, "l_xgbz", false},
    {"empty rowset", Damage::EmptyRowset, "", false},
    {"truncated rowset", Damage::TruncatedRowset, "", true},
    {"100 MB reply", Damage::HugeReply, "", false},
    {"reply after the time-out", Damage::LateReply, "", true},
    {"10,000-character error", Damage::LongError, "", true},
};

// Every command of the screen, with its update handler run first, as a click runs it.
QList<ui::TAction *> commands(TShowDivrinForm &s)
{
    TBaseListFrame *f = s.ListFrame;
    return {f->acAdd, f->acEdit, f->acOpen, f->acDel, f->acVerify, f->acUndo, f->acFind, s.actImport};
}

QMap<QString, bool> enabling(TShowDivrinForm &s)
{
    QMap<QString, bool> states;
    for (ui::TAction *action : commands(s))
        states[action->objectName() + action->text()] = action->isEnabled();
    return states;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        updateActions();
        QTest::qWait(5);
    }
}

} // namespace

class TestListScreenHostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    void listSurvivesDamagedReplies_data();
    void listSurvivesDamagedReplies();
    void editorSurvivesDamagedReplies_data();
    void editorSurvivesDamagedReplies();
    void batchCommandsSurviveFailures_data();
    void batchCommandsSurviveFailures();
    void editorLoadsReplyWithoutAField_data();
    void editorLoadsReplyWithoutAField();
    void listWithoutReviewFieldsLoads_data();
    void listWithoutReviewFieldsLoads();
};

namespace {

// The values of the editor's fields that a loaded setting of Env::addSetting fills, by field.
QMap<QString, QString> editorValues(TDivrinSet &editor)
{
    return {{"l_ztbh", editor.cbbZtbh->ValueText()}, {"l_zqnm", editor.cbbZqdm->Value()},
            {"l_sfzt", editor.cbbSfzt->Value()}, {"l_ztms", editor.cbbZtms->Value()}};
}

struct EditorLook
{
    QMap<QString, QString> values;
    QString title, ok, cancel;
    bool okShown = false;
};

} // namespace

void TestListScreenHostile::editorLoadsReplyWithoutAField_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("field");
    const struct
    {
        const char *name;
        int mode;
    } modes[] = {{"edit", TDivrinSet::emEdit}, {"view", TDivrinSet::emView}, {"verify", TDivrinSet::emVerify}};
    for (const auto &m : modes)
        for (const char *field : {"l_ztbh", "l_zqnm", "l_sfzt", "l_ztms", "d_date", "l_bh"})
            QTest::addRow("%s, without %s", m.name, field) << m.mode << QString::fromLatin1(field);
}

// A field of the form missing from the record's reply is reported under 错误 and its control
// left as construction made it; the rest is loaded and the mode applied. Without the record's
// key the reply cannot be loaded and is refused whole, the dialog left as designed.
void TestListScreenHostile::editorLoadsReplyWithoutAField()
{
    QFETCH(int, mode);
    QFETCH(QString, field);
    Env env;
    env.clearBook(1);
    const bool verify = mode == TDivrinSet::emVerify;
    env.addSetting(1, 0, verify ? 1 : 0, QStringLiteral("1"));
    env.login(verify ? 2 : 1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    settle();
    TBaseListFrame *f = s.ListFrame;
    ui::TAction *command = mode == TDivrinSet::emEdit ? f->acEdit : mode == TDivrinSet::emView ? f->acOpen : f->acVerify;

    EditorLook look;
    env.hook().script = [&](QDialog &dialog) {
        auto *editor = qobject_cast<TDivrinSet *>(&dialog);
        QVERIFY(editor);
        look = {editorValues(*editor), editor->LabelTitle->text(), editor->BBtnOK->text(),
                editor->BBtnCancel->text(), !editor->BBtnOK->isHidden()};
    };
    env.hostile().damage(Damage::MissingField, QStringLiteral("Divrin_Item"), field);
    command->Execute();
    QVERIFY(env.hostile().damagedReplies() > 0);
    const QList<MessageBox> boxes = env.hook().boxes;
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().flags, 16);

    const QMap<QString, QString> unloaded{{"l_ztbh", ""}, {"l_zqnm", ""}, {"l_sfzt", "0"}, {"l_ztms", ""}};
    if (field == QLatin1String("l_bh")) {
        QCOMPARE(boxes.first().caption, QStringLiteral("红利转投资频率设置"));
        QVERIFY(boxes.first().text.contains(QLatin1String("l_bh")));
        QCOMPARE(look.values, unloaded);
        QCOMPARE(look.title, QStringLiteral("红利转投资频率设置"));
        QVERIFY(look.okShown);
        QCOMPARE(look.cancel, QStringLiteral("取消"));
        return;
    }
    // The message names the field as the form's field list spells it.
    const QString listed = field == QLatin1String("l_ztms") ? QStringLiteral("L_ztms") : field;
    QCOMPARE(boxes.first().text, QStringLiteral("未找到字段『%1』").arg(listed));
    QCOMPARE(boxes.first().caption, QStringLiteral("错误"));
    QMap<QString, QString> expected{{"l_ztbh", "1"}, {"l_zqnm", "10001"}, {"l_sfzt", "1"}, {"l_ztms", "1"}};
    if (expected.contains(field))
        expected[field] = unloaded[field];
    QCOMPARE(look.values, expected);
    switch (mode) {
    case TDivrinSet::emEdit:
        QCOMPARE(look.title, QStringLiteral("编辑"));
        QVERIFY(look.okShown);
        break;
    case TDivrinSet::emView:
        QCOMPARE(look.title, QStringLiteral("查看"));
        QVERIFY(!look.okShown);
        QCOMPARE(look.cancel, QStringLiteral("关闭"));
        break;
    default:
        QCOMPARE(look.title, QStringLiteral("复核"));
        QCOMPARE(look.ok, QStringLiteral("复核"));
        QVERIFY(look.okShown);
    }
}

void TestListScreenHostile::listWithoutReviewFieldsLoads_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("enabled");   // the record commands the list then allows
    QTest::newRow("without l_xgbz") << QStringLiteral("l_xgbz") << QStringList{"acOpen"};
    QTest::newRow("without vc_maker") << QStringLiteral("vc_maker") << QStringList{"acOpen", "acEdit", "acUndo"};
    QTest::newRow("both present") << QString() << QStringList{"acOpen", "acEdit", "acUndo", "acVerify"};
}

// With the review on, a list without the change or the maker field is loaded whole; the
// eligibility rules then keep its records from the commands that need the missing field.
void TestListScreenHostile::listWithoutReviewFieldsLoads()
{
    QFETCH(QString, field);
    QFETCH(QStringList, enabled);
    Env env;
    env.clearBook(1);
    const qint64 pending = env.addSetting(1, 1, 2, QStringLiteral("1"));
    env.login(2);
    if (!field.isEmpty())
        env.hostile().damage(Damage::MissingField, QStringLiteral("Divrin_List"), field);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    settle();
    QVERIFY2(env.hook().boxes.isEmpty(), qPrintable(env.hook().boxes.value(0).text));
    QCOMPARE(listedKeys(s), QList<qint64>{pending});
    QCOMPARE(bool(s.AccountListDataSet->findField(field.isEmpty() ? QStringLiteral("l_xgbz") : field)),
             field.isEmpty());

    TBaseListFrame *f = s.ListFrame;
    QStringList allowed;
    for (ui::TAction *action : {f->acOpen, f->acEdit, f->acDel, f->acUndo, f->acVerify})
        if (action->isEnabled())
            allowed << action->objectName();
    QCOMPARE(allowed, enabled);
}

void TestListScreenHostile::listSurvivesDamagedReplies_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("reported");
    for (const DamageCase &c : kListDamages)
        QTest::newRow(c.name) << c.damage << QString::fromLatin1(c.field) << c.reported;
}

void TestListScreenHostile::listSurvivesDamagedReplies()
{
    QFETCH(Damage, damage);
    QFETCH(QString, field);
    QFETCH(bool, reported);
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    const QList<qint64> keys = listedKeys(s);
    QVERIFY(!keys.isEmpty());
    settle();
    const QMap<QString, bool> enabled = enabling(s);

    // The reload and every command, each once, on the damaged list; confirmations refused.
    env.hostile().damage(damage, QStringLiteral("Divrin_List"), field);
    env.hook().answer = 2;
    QTest::mouseClick(s.btnRefresh, Qt::LeftButton);
    settle();
    for (ui::TAction *action : commands(s)) {
        action->Execute();
        settle();
    }
    QVERIFY(env.hostile().damagedReplies() > 0);
    const QList<MessageBox> boxes = env.hook().boxes;
    if (reported) {
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes.first().caption, QStringLiteral("刷新"));
        QCOMPARE(boxes.first().flags, 48);
        for (const MessageBox &box : boxes)
            QVERIFY2(hasCjk(box.text), qPrintable(box.text.left(200)));
    }
    // An update handler that fails reports once, not on every idle run.
    for (int i = 0; i < 5; ++i)
        settle();
    QCOMPARE(env.hook().boxes.size(), boxes.size());

    // The next good reply works as if nothing had happened.
    env.hostile().heal();
    env.hook().boxes.clear();
    QTest::mouseClick(s.btnRefresh, Qt::LeftButton);
    settle();
    QCOMPARE(listedKeys(s), keys);
    QCOMPARE(enabling(s), enabled);
    QVERIFY2(env.hook().boxes.isEmpty(), qPrintable(env.hook().boxes.value(0).text));
}

void TestListScreenHostile::editorSurvivesDamagedReplies_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("method");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("field");
    const struct
    {
        const char *name;
        int mode;
        const char *method;
        const char *field;
    } roads[] = {
        {"add: securities", TDivrinSet::emAdd, "Divrin_FillZqdm", "l_zqnm"},
        {"add: security details", TDivrinSet::emAdd, "Divrin_FillZqxx", "l_zqlb"},
        {"edit", TDivrinSet::emEdit, "Divrin_Item", "l_zqnm"},
        {"view", TDivrinSet::emView, "Divrin_Item", "l_sfzt"},
        {"verify", TDivrinSet::emVerify, "Divrin_Item", "l_xgbz"},
    };
    const struct
    {
        const char *name;
        Damage damage;
    } damages[] = {
        {"renamed", Damage::RenamedField}, {"wrong value", Damage::WrongValue},
        {"truncated", Damage::TruncatedRowset}, {"late", Damage::LateReply}, {"long error", Damage::LongError},
    };
    for (const auto &road : roads)
        for (const auto &d : damages)
            QTest::addRow("%s, %s", road.name, d.name)
                << road.mode << QString::fromLatin1(road.method) << d.damage << QString::fromLatin1(road.field);
}

void TestListScreenHostile::editorSurvivesDamagedReplies()
{
    QFETCH(int, mode);
    QFETCH(QString, method);
    QFETCH(Damage, damage);
    QFETCH(QString, field);
    Env env;
    env.clearBook(1);
    // A pending change of the maker, verified by the checker; the others edit a committed row.
    const bool verify = mode == TDivrinSet::emVerify;
    const qint64 bh = env.addSetting(1, 0, verify ? 2 : 0, QStringLiteral("1"));
    env.login(verify ? 2 : 1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    QCOMPARE(listedKeys(s), QList<qint64>{bh});
    settle();
    TBaseListFrame *f = s.ListFrame;
    ui::TAction *command = mode == TDivrinSet::emAdd ? f->acAdd
                         : mode == TDivrinSet::emEdit ? f->acEdit
                         : mode == TDivrinSet::emView ? f->acOpen : f->acVerify;

    // What the editor showed, each time it opened.
    QStringList shown;
    env.hook().script = [&](QDialog &dialog) {
        auto *editor = qobject_cast<TDivrinSet *>(&dialog);
        QVERIFY(editor);
        if (mode == TDivrinSet::emAdd) {
            // The Down key chooses the first security, which asks for its details.
            editor->cbbZqdm->setFocus();
            QTest::keyClick(editor->cbbZqdm, Qt::Key_Down);
        }
        shown << editor->cbbZqdm->Value();
    };
    env.hostile().damage(damage, method, field);
    command->Execute();
    settle();
    QVERIFY(env.hostile().damagedReplies() > 0);
    QVERIFY(!env.hook().boxes.isEmpty());
    for (const MessageBox &box : env.hook().boxes)
        QVERIFY2(hasCjk(box.text), qPrintable(box.text.left(200)));

    env.hostile().heal();
    env.hook().boxes.clear();
    shown.clear();
    QVERIFY(command->Execute());
    QVERIFY2(env.hook().boxes.isEmpty(), qPrintable(env.hook().boxes.value(0).text));
    QCOMPARE(shown.size(), 1);
    QVERIFY(!shown.first().isEmpty());
}

void TestListScreenHostile::batchCommandsSurviveFailures_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<Damage>("damage");
    for (const auto &[word, method, caption] : {std::tuple{"delete", "Divrin_Del", "删除数据"},
                                                std::tuple{"undo", "Divrin_Undo", "撤销修改"}}) {
        for (const auto &[name, damage] : {std::pair{"late", Damage::LateReply}, std::pair{"long error", Damage::LongError}})
            QTest::addRow("%s, %s", word, name) << QString::fromLatin1(word) << QString::fromLatin1(method)
                                                << QString::fromUtf8(caption) << damage;
    }
}

void TestListScreenHostile::batchCommandsSurviveFailures()
{
    QFETCH(QString, word);
    QFETCH(QString, method);
    QFETCH(QString, caption);
    QFETCH(Damage, damage);
    Env env;
    env.clearBook(1);
    const bool undo = word == QLatin1String("undo");
    env.addSetting(1, 0, undo ? 2 : 0, QStringLiteral("1"));
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    settle();
    ui::TAction *command = undo ? s.ListFrame->acUndo : s.ListFrame->acDel;
    env.hostile().damage(damage, method);
    QVERIFY(command->Execute());
    const QList<MessageBox> boxes = env.hook().boxes;
    QCOMPARE(boxes.size(), 2);   // the confirmation, then the failure
    QCOMPARE(boxes.last().caption, caption);
    QCOMPARE(boxes.last().flags, 48);
    QVERIFY(hasCjk(boxes.last().text));

    // A late answer comes after the server's work, a refusal without it; the next list shows
    // which, and the command runs again on what the server holds.
    env.hostile().heal();
    env.hook().boxes.clear();
    QTest::mouseClick(s.btnRefresh, Qt::LeftButton);
    settle();
    const int status = s.AccountListDataSet->fieldByName(QStringLiteral("l_xgbz")).value().toInt();
    const bool done = damage == Damage::LateReply;
    QCOMPARE(status, done ? (undo ? 0 : 3) : (undo ? 2 : 0));
    QVERIFY(env.hook().boxes.isEmpty());
    if (!done) {
        QVERIFY(command->Execute());
        QCOMPARE(env.hook().boxes.size(), 1);   // the confirmation only
        QCOMPARE(s.AccountListDataSet->fieldByName(QStringLiteral("l_xgbz")).value().toInt(), undo ? 0 : 3);
    }
}

QTEST_MAIN(TestListScreenHostile)
#include "tst_listscreen_hostile.moc"
