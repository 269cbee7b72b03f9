/*
 * Seeds one template database per program, copies it for each test and puts the server code
 * in-process behind the copy. At login a call passes through the recording transport, then the
 * hostile one, then the embedded server. Each outer transport owns the next, and DemoDatabase
 * keeps plain pointers to the first two. initDemoProgram has to run before the first copy is made.
 */
#include "demodatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include "config.h"
#include "embeddedtransport.h"
#include "sqlitestore.h"
#include "store.h"
#include "sysparams.h"
#include "ui/fonts.h"
#include "zkfa/session.h"

#include "testfolders.h"

namespace testsupport {

namespace {

QString templateFolder()
{
    return testHomeFile(QStringLiteral("template"));
}

} // namespace

void initDemoProgram()
{
    testHome();
    ui::installFontSubstitutions();
    QApplication::setFont(ui::hostFont());

    QDir().mkpath(templateFolder());
    QString error;
    // Opening a database that does not exist yet seeds it with the demo data.
    if (!divrin::server::EmbeddedTransport::open(templateFolder() + QStringLiteral("/demo.db"), 1, &error))
        qFatal("demo database: %s", qPrintable(error));
}

DemoDatabase::DemoDatabase()
{
    // The server's configuration beside the database holds the key of its enciphered parameters.
    for (const QString &name : {QStringLiteral("demo.db"), QStringLiteral("divrin-server.conf")})
        QFile::copy(templateFolder() + QLatin1Char('/') + name, m_dir.filePath(name));
}

DemoDatabase::~DemoDatabase()
{
    zkfa::setTransport(nullptr);
}

bool DemoDatabase::login(int user, QString *error)
{
    auto real = divrin::server::EmbeddedTransport::open(databasePath(), user, error);
    if (!real)
        return false;
    auto hostile = std::make_unique<HostileTransport>(std::move(real));
    // The plain pointer is taken before the move, because the local unique_ptr is empty
    // afterwards.
    m_hostile = hostile.get();
    auto recording = std::make_unique<RecordingTransport>(std::move(hostile));
    m_transport = recording.get();
    if (!zkfa::setTransport(std::move(recording), error))
        return false;
    // Installing the transport may already have made calls; they are dropped so that a test sees
    // its own.
    m_transport->calls.clear();
    return true;
}

QString DemoDatabase::storeReviewParam(const QString &value) const
{
    using namespace divrin::server;
    // The key comes from the configuration copied beside this database, so it fits the parameters
    // enciphered there.
    const QString key = loadServerConfig(defaultConfigPath(databasePath())).paramCipherKey;
    const QString code = QString::fromLatin1(kReviewParam);
    auto store = SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    const QString failure = storeParam(*store, 0, code, value, encryptMode(*store, code), key);
    store->commit();
    return failure;
}

} // namespace testsupport
