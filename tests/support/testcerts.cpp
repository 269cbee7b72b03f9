/*
 * Runs the openssl program step by step to fill one folder with an authority and three further
 * certificates. The authority comes first, since two of the others are signed with its ca.pem and
 * ca.key from that folder; the last signs itself. Each step returns an error text, and an empty
 * one lets the next step run.
 */
#include "testcerts.h"

#include <string>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace testsupport {

namespace {

// Runs openssl; empty on success, else what it said.
QString openssl(const QStringList &args)
{
    // Merged channels put openssl's diagnostics, which go to standard error, into the text
    // returned on failure. A run over 60 s counts as failed too.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted())
        return QStringLiteral("the openssl program cannot be started");
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAll());
    return {};
}

// A key and a certificate for `subjectAltName`, issued by the authority (or itself).
QString issue(const QDir &dir, const QString &name, const QString &altName, bool selfSigned, QString *cert,
              QString *key)
{
    *cert = dir.filePath(name + QStringLiteral(".pem"));
    *key = dir.filePath(name + QStringLiteral(".key"));
    const QString ext = dir.filePath(name + QStringLiteral(".ext"));
    QFile extFile(ext);
    if (!extFile.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1").arg(ext);
    extFile.write("subjectAltName=" + altName.toUtf8() + "\nbasicConstraints=CA:FALSE\n");
    extFile.close();
    if (selfSigned) {
        return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", *key, "-out", *cert, "-days", "2", "-subj", "/CN=" + name,
                        "-addext", "subjectAltName=" + altName});
    }
    // Signing takes two steps: a request with a new key, then a certificate the authority makes
    // from it.
    const QString csr = dir.filePath(name + QStringLiteral(".csr"));
    QString error = openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                             "-keyout", *key, "-out", csr, "-subj", "/CN=" + name});
    if (error.isEmpty()) {
        // x509 -req does not take extensions over from the request by default, so the address or
        // name has to come from the ext file. -CAcreateserial makes the authority's serial file
        // when there is none.
        error = openssl({"x509", "-req", "-in", csr, "-CA", dir.filePath("ca.pem"), "-CAkey", dir.filePath("ca.key"),
                         "-CAcreateserial", "-out", *cert, "-days", "2", "-extfile", ext});
    }
    return error;
}

} // namespace

TestCertificates makeTestCertificates(const QString &folder)
{
    TestCertificates c;
    const QDir dir(folder);
    c.caCert = dir.filePath(QStringLiteral("ca.pem"));
    c.error = openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", dir.filePath("ca.key"), "-out", c.caCert, "-days", "2", "-subj",
                       "/CN=divrin test authority", "-addext", "basicConstraints=critical,CA:TRUE",
                       "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    // The first failure skips the remaining steps, so the paths of certificates not yet begun stay
    // empty.
    if (c.error.isEmpty())
        c.error = issue(dir, QStringLiteral("server"), QStringLiteral("IP:127.0.0.1"), false, &c.serverCert, &c.serverKey);
    if (c.error.isEmpty())
        c.error = issue(dir, QStringLiteral("other"), QStringLiteral("DNS:other.invalid"), false, &c.otherNameCert,
                        &c.otherNameKey);
    if (c.error.isEmpty())
        c.error = issue(dir, QStringLiteral("self"), QStringLiteral("IP:127.0.0.1"), true, &c.selfSignedCert,
                        &c.selfSignedKey);
    return c;
}

std::string readText(const QString &path)
{
    // An unreadable file and an empty one both give an empty string.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

} // namespace testsupport
