#include "screentestenv.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include "config.h"
#include "embeddedtransport.h"
#include "sqlitestore.h"
#include "store.h"
#include "sysparams.h"
#include "ui/action.h"
#include "ui/fonts.h"
#include "zkfa/session.h"
#include "zklib/inifile.h"

#include "listscreen/zkShowDivrinForm.h"

namespace screentest {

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
    const int n = ++m_counts[method];
    if (const auto fault = m_faults.constFind(method); fault != m_faults.constEnd() && fault->first == n)
        return fault->second;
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

void RecordingTransport::failCall(const QString &method, int n, const zkfa::CallReply &reply)
{
    m_counts[method] = 0;
    m_faults.insert(method, {n, reply});
}

int Hook::messageBox(const QString &text, const QString &caption, int flags)
{
    boxes.append({text, caption, flags});
    return answer;
}

int Hook::execModal(QDialog *dialog)
{
    modalClasses << QString::fromLatin1(dialog->metaObject()->className());
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        qWarning("modal window not exposed");
    if (script)
        script(*dialog);
    const int result = dialog->isVisible() ? 2 : dialog->result();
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
    // Every test starts without a stored select mode.
    QDir(g_program->filePath(QStringLiteral("xdg"))).removeRecursively();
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
    zkfa::setCurrentAccountBook(QStringLiteral("1"));
    m_transport->calls.clear();
}

void Env::setReviewParam(const QString &value)
{
    using namespace divrin::server;
    const QString key = loadServerConfig(defaultConfigPath(databasePath())).paramCipherKey;
    auto store = SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    const QString failure = storeParam(*store, 0, QString::fromLatin1(kReviewParam), value,
                                       encryptMode(*store, QString::fromLatin1(kReviewParam)), key);
    store->commit();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void Env::setFormGrant(int user, int grant)
{
    auto store = divrin::server::SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    store->setFormGrant(user, QString::fromLatin1(kShowDivrinFormName), grant);
    store->commit();
}

void Env::setBookGrant(int user, int ztbh, int grant)
{
    auto store = divrin::server::SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    store->setGrant(user, ztbh, grant);
    store->commit();
}

qint64 Env::addSetting(int ztbh, int security, int pendingKind, const QString &maker)
{
    using namespace divrin::server;
    auto store = SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    const qint64 bh = store->newSettingId();
    SettingVersion v;
    v.bh = bh;
    v.ztbh = ztbh;
    v.zqnm = 10001 + security;
    v.sfzt = 1;
    v.ztms = 1;
    v.maker = maker;
    v.sjc = QDateTime(QDate(2024, 5, 6), QTime(10, 0));
    if (pendingKind != 1)
        store->putCommitted(v);
    if (pendingKind != 0) {
        v.kind = pendingKind;
        store->putPending(v);
    }
    store->commit();
    return bh;
}

void Env::clearBook(int ztbh)
{
    using namespace divrin::server;
    auto store = SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    std::vector<qint64> keys;
    store->listSettings(ListScope{{ztbh}, 0}, [&](const SettingRow &row) { keys.push_back(row.v.bh); });
    for (qint64 bh : keys) {
        store->removePending(bh);
        store->removeCommitted(bh);
    }
    store->commit();
}

ScreenWindow::ScreenWindow(bool show)
{
    m_window.resize(1100, 520);
    auto *layout = new QVBoxLayout(&m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    // As the main window's CreateListScreen: made without a parent, then parented and loaded.
    m_screen = new TShowDivrinForm(nullptr);
    m_screen->setParent(&m_window);
    layout->addWidget(m_screen);
    m_screen->raise();
    m_screen->ListFrame->ReloadData();
    if (show) {
        m_window.show();
        if (!QTest::qWaitForWindowExposed(&m_window))
            qWarning("screen not exposed");
        m_window.activateWindow();
        if (!QTest::qWaitForWindowActive(&m_window))
            qWarning("screen not active");
    }
}

ScreenWindow::~ScreenWindow()
{
    destroyScreen();
}

void ScreenWindow::destroyScreen()
{
    delete m_screen;
    m_screen = nullptr;
}

QList<qint64> listedKeys(const TShowDivrinForm &screen)
{
    QList<qint64> keys;
    const data::DataSet *ds = screen.AccountListDataSet;
    if (!ds->active())
        return keys;
    const int field = ds->fieldByName(QStringLiteral("l_bh")).index();
    for (int rec = 1; rec <= ds->recordCount(); ++rec)
        keys << ds->valueAt(rec, field).toInt64();
    return keys;
}

std::optional<QString> attributeOf(const QString &xml, const QString &name)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    if (!reader.attributes().hasAttribute(name))
        return std::nullopt;
    return reader.attributes().value(name).toString();
}

void clickRecord(TShowDivrinForm &screen, qint64 bh, Qt::KeyboardModifiers mods)
{
    const int recNo = int(listedKeys(screen).indexOf(bh)) + 1;
    QVERIFY2(recNo > 0, qPrintable(QString::number(bh)));
    ui::TDBGridEh *grid = screen.ListFrame->DBGridEh1;
    grid->scrollTo(grid->gridModel()->index(recNo - 1, 0));
    const int column = screen.ListFrame->FindColumn(QStringLiteral("vc_zqdm"), false)->index();
    const ui::GridPlace place = grid->cellPlace(column, recNo);
    QVERIFY(place.widget);
    QTest::mouseClick(place.widget, Qt::LeftButton, mods, place.rect.center());
}

void updateActions()
{
    ui::runActionUpdates();
}

} // namespace screentest
