#pragma once

// How the host logs in: over HTTP with a password, or to the server code in-process on a
// SQLite file (created with the demo data when missing) as a given operator, without one.
// Either way the transport is installed in the service library for the host and the modules.

#include <QString>

namespace fundhost {

bool loginEmbedded(const QString &dbPath, int user, QString *error);
bool loginServer(const QString &url, int user, const QString &password, QString *error);

} // namespace fundhost

class QWidget;

namespace fundhost {

// Asks which operator to log in as (the embedded host needs no password) and logs in; false
// when cancelled or refused, with the reason shown.
bool askEmbeddedOperator(QWidget *parent, const QString &dbPath, int suggestedUser);

} // namespace fundhost
