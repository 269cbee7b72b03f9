#pragma once

// The three row checks that ask the server, behind a small interface so that the import's
// own work can be measured without it.

#include <QString>

namespace zkimport {

class ServerChecks
{
public:
    virtual ~ServerChecks() = default;
    // The account book exists ("ZtbhIsNull").
    virtual bool CheckZtbhExists(const QString &ztbh) = 0;
    // The operator has rights on it ("ZtbhIsRight").
    virtual bool CheckZtbhRight(const QString &ztbh) = 0;
    // The security of that code and category is one the settings accept ("Divrin_CheckZqdm");
    // zqnm receives its internal code.
    virtual bool CheckZqdm(const QString &zqdm, const QString &zqlb, QString &zqnm) = 0;
};

// The checks as business-method calls with the narrow parameter text; workbook values are
// escaped for the attribute. A failed call's error text is kept (not shown).
// A "z_l_counts" that is no integer throws data::DataError, which ends the import.
class BusinessServerChecks final : public ServerChecks
{
public:
    bool CheckZtbhExists(const QString &ztbh) override;
    bool CheckZtbhRight(const QString &ztbh) override;
    bool CheckZqdm(const QString &zqdm, const QString &zqlb, QString &zqnm) override;

    // The error text of the last call, cleared before each call.
    QString error() const { return m_error; }

private:
    bool countAboveZero(const QString &method, const QString &ztbh);
    QString m_error;
};

} // namespace zkimport
