#include "editortestenv.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

#include "config.h"
#include "embeddedtransport.h"
#include "sqlitestore.h"
#include "store.h"
#include "sysparams.h"
#include "ui/fonts.h"
#include "zkfa/session.h"

#include "editor/dlgcontrols.h"
#include "editor/zkDivrinSet.h"

namespace editortest {

namespace {

QTemporaryDir *g_program = nullptr;

QString templateDb()
{
    return g_program->filePath(QStringLiteral("template/demo.db"));
}

} // namespace

RecordingTransport::RecordingTransport(std::unique_ptr<zkfa::Transport> real) : m_real(std::move(real)) {}

zkfa::CallReply RecordingTransport::call(const QString &method, const QString &parameters)
{
    calls.append({method, parameters});
    if (const auto fault = faults.constFind(method); fault != faults.constEnd())
        return *fault;
    return m_real->call(method, parameters);
}

void RecordingTransport::logout()
{
    m_real->logout();
}

QList<Call> RecordingTransport::callsOf(const QString &method) const
{
    QList<Call> result;
    for (const Call &c : calls)
        if (c.method == method)
            result.append(c);
    return result;
}

int Hook::messageBox(const QString &text, const QString &caption, int flags)
{
    boxes.append({text, caption, flags});
    return 1;
}

int Hook::execModal(QDialog *dialog)
{
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        qWarning("editor window not exposed");
    if (auto *editor = qobject_cast<TDivrinSet *>(dialog); editor && script)
        script(*editor);
    const int result = dialog->isVisible() ? 0 : dialog->result();
    dialog->hide();
    return result;
}

void Env::initProgram()
{
    g_program = new QTemporaryDir;
    // The host's configuration (the parameter key) and the operator settings stay in here.
    qputenv("FUNDHOST_CONFIG", g_program->filePath(QStringLiteral("fundhost.conf")).toUtf8());
    qputenv("XDG_CONFIG_HOME", g_program->filePath(QStringLiteral("xdg")).toUtf8());
    ui::installFontSubstitutions();
    QApplication::setFont(ui::hostFont());

    QDir().mkpath(QFileInfo(templateDb()).absolutePath());
    QString error;
    auto seeded = divrin::server::EmbeddedTransport::open(templateDb(), 1, &error);
    if (!seeded)
        qFatal("demo database: %s", qPrintable(error));
}

Env::Env()
{
    const QString from = QFileInfo(templateDb()).absolutePath();
    for (const QString &name : {QStringLiteral("demo.db"), QStringLiteral("divrin-server.conf")})
        QFile::copy(from + QLatin1Char('/') + name, m_dir.filePath(name));
    zk::setInteractionHook(&m_hook);
}

Env::~Env()
{
    zk::setInteractionHook(nullptr);
    zkfa::setTransport(nullptr);
}

QString Env::databasePath() const
{
    return m_dir.filePath(QStringLiteral("demo.db"));
}

void Env::login(int user)
{
    QString error;
    auto real = divrin::server::EmbeddedTransport::open(databasePath(), user, &error);
    QVERIFY2(real, qPrintable(error));
    auto recording = std::make_unique<RecordingTransport>(std::move(real));
    m_transport = recording.get();
    QVERIFY2(zkfa::setTransport(std::move(recording), &error), qPrintable(error));
    m_transport->calls.clear();
}

qint64 Env::addSetting(const std::optional<Version> &committed, const std::optional<Version> &pending,
                       int pendingKind)
{
    using namespace divrin::server;
    auto store = SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    const qint64 bh = store->newSettingId();
    const QDateTime at(QDate(2024, 5, 6), QTime(10, 0));
    auto version = [&](const Version &v, int kind) {
        SettingVersion s;
        s.bh = bh;
        s.kind = kind;
        s.ztbh = v.ztbh;
        s.zqnm = zqnmOf(v.security);
        s.sfzt = v.sfzt;
        s.ztms = v.ztms;
        s.date = v.date;
        s.maker = QStringLiteral("1");
        s.sjc = at;
        return s;
    };
    if (committed)
        store->putCommitted(version(*committed, 0));
    if (pending)
        store->putPending(version(*pending, pendingKind));
    store->commit();
    return bh;
}

void Env::setReview(bool on)
{
    using namespace divrin::server;
    const QString key = loadServerConfig(defaultConfigPath(databasePath())).paramCipherKey;
    auto store = SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    const QString failure = storeParam(*store, 0, QString::fromLatin1(kReviewParam),
                                       on ? QStringLiteral("1") : QStringLiteral("0"),
                                       encryptMode(*store, QString::fromLatin1(kReviewParam)), key);
    store->commit();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QStringList attributesOf(const QString &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    QStringList result;
    for (const QXmlStreamAttribute &a : reader.attributes())
        result << a.name().toString() + QLatin1Char('=') + a.value().toString();
    return result;
}

QString readOnlyFlags(const TDivrinSet &editor)
{
    QString flags;
    for (QWidget *field : editor.FieldControls())
        flags += field->property("ReadOnly").toBool() ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

bool markedRed(const QWidget *widget)
{
    const QPalette &p = widget->palette();
    return p.color(QPalette::WindowText) == QColor(Qt::red) && p.color(QPalette::Text) == QColor(Qt::red);
}

void chooseByKeys(QWidget *widget, const QString &value)
{
    auto *combo = qobject_cast<TzkComboBoxValue *>(widget);
    QVERIFY(combo);
    const int target = int(combo->Values().indexOf(value));
    QVERIFY2(target >= 0, qPrintable(value));
    combo->setFocus();
    for (int guard = 0; combo->ItemIndex() != target && guard < 50; ++guard)
        QTest::keyClick(combo, combo->ItemIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(combo->Value(), value);
}

} // namespace editortest
