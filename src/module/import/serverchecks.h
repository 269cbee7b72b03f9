#pragma once

// The three row checks that ask the server, behind a small interface so that the import's
// own work can be measured without it.

#include <map>
#include <utility>
#include <vector>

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

// The answers of another ServerChecks, each distinct question asked once: inside one run of the
// import an account book's existence and rights, and a code and category's security, cannot
// change. A check that throws is not remembered.
class CachedServerChecks final : public ServerChecks
{
public:
    explicit CachedServerChecks(ServerChecks &real) : m_real(real) {}
    bool CheckZtbhExists(const QString &ztbh) override;
    bool CheckZtbhRight(const QString &ztbh) override;
    bool CheckZqdm(const QString &zqdm, const QString &zqlb, QString &zqnm) override;

private:
    ServerChecks &m_real;
    std::map<QString, bool> m_exists, m_right;
    std::map<std::pair<QString, QString>, std::pair<bool, QString>> m_zqdm;
};

// The answers for a whole workbook from one "Divrin_CheckImport" call: the books and the
// codes with categories are sent once each, in order, and the checks answer from the reply.
// A question that was not sent fails.
class PrefetchedServerChecks final : public ServerChecks
{
public:
    // False with error when the call fails or its reply cannot be read (error may be empty).
    bool fetch(const std::vector<QString> &books, const std::vector<std::pair<QString, QString>> &securities,
               QString &error);
    bool CheckZtbhExists(const QString &ztbh) override;
    bool CheckZtbhRight(const QString &ztbh) override;
    bool CheckZqdm(const QString &zqdm, const QString &zqlb, QString &zqnm) override;

private:
    std::map<QString, std::pair<bool, bool>> m_books;
    std::map<std::pair<QString, QString>, QString> m_securities;   // empty code: refused
};

} // namespace zkimport
