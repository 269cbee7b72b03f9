// The review view: a pending modification shown beside the values before it, with red marks
// on what changed and the two radio buttons; and the screenshots of the editor for docs/.

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "editor/dlgcontrols.h"
#include "editor/zkDivrinSet.h"
#include "editortestenv.h"
#include "ui/fonts.h"

using editortest::Env;

Q_DECLARE_METATYPE(Env::Version)

namespace {

using Version = Env::Version;

QStringList redWidgets(const TDivrinSet &editor)
{
    QStringList red;
    const QList<QWidget *> all{editor.cbbZtbh, editor.Label2, editor.cbbZqdm, editor.Label3,
                               editor.cbbZqlb, editor.lblZQLB, editor.cbbJysc, editor.lblJYSC,
                               editor.cbbSfzt, editor.Label1, editor.cbbZtms, editor.Label4,
                               editor.dtpZtrq, editor.lbl1};
    for (QWidget *w : all)
        if (editortest::markedRed(w))
            red << w->objectName();
    return red;
}

QString shown(const TDivrinSet &editor)
{
    return editor.cbbZtbh->Value() + QLatin1Char('|') + editor.cbbSfzt->Value() + QLatin1Char('|')
        + editor.cbbZtms->Value() + QLatin1Char('|') + editor.dtpZtrq->GetValue().toString();
}

void open(int mode, qint64 bh)
{
    if (mode == TDivrinSet::emVerify)
        ShowEditorVerify(data::Variant(bh));
    else
        ShowEditorEdit(data::Variant(bh), mode == TDivrinSet::emView);
}

} // namespace

class TstEditorReview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    void marksWhatChanged_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<Version>("before");
        QTest::addColumn<Version>("after");
        QTest::addColumn<QStringList>("red");
        const QDate d1(2024, 6, 30), d2(2024, 12, 31);
        QTest::newRow("date only") << int(TDivrinSet::emVerify) << Version{1, 4, 1, 2, d1}
                                   << Version{1, 4, 1, 2, d2} << QStringList{"dtpZtrq", "lbl1"};
        QTest::newRow("reinvest, on a date") << int(TDivrinSet::emEdit) << Version{1, 4, 0, 0, {}}
                                             << Version{1, 4, 1, 2, d2}
                                             << QStringList{"cbbSfzt", "Label1", "cbbZtms", "Label4",
                                                            "dtpZtrq", "lbl1"};
        QTest::newRow("reinvest, daily") << int(TDivrinSet::emView) << Version{1, 4, 0, 0, {}}
                                         << Version{1, 4, 1, 1, {}}
                                         << QStringList{"cbbSfzt", "Label1", "cbbZtms", "Label4"};
        QTest::newRow("account book") << int(TDivrinSet::emVerify) << Version{1, 4, 1, 1, {}}
                                      << Version{3, 4, 1, 1, {}} << QStringList{"cbbZtbh", "Label2"};
    }

    void marksWhatChanged()
    {
        QFETCH(int, mode);
        QFETCH(Version, before);
        QFETCH(Version, after);
        QFETCH(QStringList, red);
        Env env;
        const qint64 bh = env.addSetting(before, after);
        env.login(mode == TDivrinSet::emVerify ? 2 : 1);
        auto text = [](const Version &v) {
            return QString::number(v.ztbh) + QLatin1Char('|') + QString::number(v.sfzt) + QLatin1Char('|')
                + (v.ztms ? QString::number(v.ztms) : QString()) + QLatin1Char('|')
                + (v.date.isValid() ? v.date.toString(QStringLiteral("yyyyMMdd")) : QString());
        };
        bool seen = false;
        env.hook().script = [&](TDivrinSet &editor) {
            seen = true;
            QVERIFY(editor.VerifyPanel->isVisible());
            QVERIFY(editor.OrigData());
            QVERIFY(editor.RadioButton2->isChecked());
            QCOMPARE(editor.RadioButton1->text(), QStringLiteral("查看原始数据"));
            QCOMPARE(editor.RadioButton2->text(), QStringLiteral("查看修改数据"));
            QCOMPARE(shown(editor), text(after));
            QCOMPARE(redWidgets(editor), red);

            // Before and back: the values follow, the marks stay.
            QTest::mouseClick(editor.RadioButton1, Qt::LeftButton);
            QVERIFY(editor.RadioButton1->isChecked());
            QCOMPARE(shown(editor), text(before));
            QCOMPARE(redWidgets(editor), red);
            QTest::mouseClick(editor.RadioButton2, Qt::LeftButton);
            QCOMPARE(shown(editor), text(after));
            QCOMPARE(redWidgets(editor), red);
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        open(mode, bh);
        QVERIFY(seen);
        QVERIFY(env.hook().boxes.isEmpty());
    }

    void noReviewView_data()
    {
        QTest::addColumn<int>("pendingKind");
        QTest::addColumn<bool>("review");
        QTest::addColumn<QString>("shownSfzt");
        QTest::addColumn<QStringList>("itemAttributes");
        // Committed: no reinvestment; pending: reinvestment.
        QTest::newRow("pending addition") << 1 << true << "1" << QStringList{"Verify=1", "Action=View"};
        QTest::newRow("pending deletion") << 3 << true << "0" << QStringList{"Verify=1", "Action=View"};
        QTest::newRow("review off") << 2 << false << "0" << QStringList{"Verify=0"};
    }

    void noReviewView()
    {
        QFETCH(int, pendingKind);
        QFETCH(bool, review);
        QFETCH(QString, shownSfzt);
        QFETCH(QStringList, itemAttributes);
        Env env;
        if (!review)
            env.setReview(false);
        const qint64 bh = env.addSetting(Version{1, 4, 0, 0, {}}, Version{1, 4, 1, 1, {}}, pendingKind);
        env.login(2);
        bool seen = false;
        env.hook().script = [&](TDivrinSet &editor) {
            seen = true;
            QVERIFY(!editor.VerifyPanel->isVisible());
            QVERIFY(!editor.OrigData());
            QCOMPARE(editor.cbbSfzt->Value(), shownSfzt);
            QCOMPARE(redWidgets(editor), QStringList());
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        ShowEditorVerify(data::Variant(bh));
        QVERIFY(seen);
        const auto items = env.transport().callsOf(QStringLiteral("Divrin_Item"));
        QCOMPARE(items.size(), 1);
        QCOMPARE(editortest::attributesOf(items[0].parameters),
                 QStringList{"bh=" + QString::number(bh)} + itemAttributes);
    }

    void okOnTheBeforeViewSendsTheBeforeValues()
    {
        Env env;
        const qint64 bh = env.addSetting(Version{1, 4, 1, 2, QDate(2024, 6, 30)}, Version{1, 4, 0, 0, {}});
        env.login(1);
        env.hook().script = [&](TDivrinSet &editor) {
            QTest::mouseClick(editor.RadioButton1, Qt::LeftButton);
            QTest::mouseClick(editor.BBtnOK, Qt::LeftButton);
        };
        QVERIFY(ShowEditorEdit(data::Variant(bh), false));
        const auto edits = env.transport().callsOf(QStringLiteral("Divrin_Edit"));
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits[0].parameters,
                 QStringLiteral("<Param Verify=\"1\" bh=\"%1\" ztbh=\"1\" zqnm=\"%2\" sfzt=\"1\" ztms=\"2\" ztrq=\"20240630\" />")
                     .arg(bh)
                     .arg(Env::zqnmOf(4)));
    }

    void screenshots()
    {
        Env env;
        const qint64 plain = env.addSetting(Version{2, 3, 1, 2, QDate(2024, 6, 30)});
        const qint64 pending = env.addSetting(Version{1, 4, 0, 0, {}}, Version{1, 4, 1, 2, QDate(2024, 12, 31)});
        QDir().mkpath(QStringLiteral(EDITOR_DOCS_DIR));
        auto shoot = [](TDivrinSet &editor, const QString &name) {
            QVERIFY(ui::fontRenders(editor.font(), editor.windowTitle() + editor.Label3->text()));
            const QImage image = editor.grab().toImage();
            QCOMPARE(image.size(), editor.size() * editor.devicePixelRatio());
            QVERIFY(image.save(QStringLiteral(EDITOR_DOCS_DIR "/") + name));
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        env.login(1);
        env.hook().script = [&](TDivrinSet &editor) { shoot(editor, QStringLiteral("editor-edit.png")); };
        ShowEditorEdit(data::Variant(plain), false);
        env.login(2);
        env.hook().script = [&](TDivrinSet &editor) {
            QVERIFY(editor.VerifyPanel->isVisible());
            shoot(editor, QStringLiteral("editor-review.png"));
        };
        ShowEditorVerify(data::Variant(pending));
    }
};

QTEST_MAIN(TstEditorReview)
#include "tst_editor_review.moc"
