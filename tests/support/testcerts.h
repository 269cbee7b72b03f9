#pragma once

// Certificates made at test time with the openssl program: an authority of the test's own,
// a server certificate it issued for 127.0.0.1, one it issued for another name, and one that
// signs itself. Written into the caller's folder; nothing is kept between runs.

#include <QString>

namespace testsupport {

struct TestCertificates
{
    QString caCert;          // the authority, for CaFile
    QString serverCert;      // issued by it for IP 127.0.0.1
    QString serverKey;
    QString otherNameCert;   // issued by it for the name other.invalid only
    QString otherNameKey;
    QString selfSignedCert;  // for 127.0.0.1, issued by nobody
    QString selfSignedKey;
    QString error;           // empty when all were made
};

TestCertificates makeTestCertificates(const QString &folder);

// The whole of a file, as the front end takes PEM texts.
std::string readText(const QString &path);

} // namespace testsupport
