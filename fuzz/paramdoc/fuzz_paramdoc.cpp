// Fuzz target for the server's outside input. An input without a line break is a parameter
// text for ParamDoc::parse alone. "METHOD\nBODY" is also a whole call of Server::call with that
// method name and body under operator 1's session ("2:METHOD" and "3:METHOD" for operators 2
// and 3), on a demo database made once for the process. Whatever comes in, a call answers with
// a success or a short error text, never as unauthorised, and any rowset reads back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QByteArray>
#include <QTemporaryDir>

#include "data/adoxml.h"
#include "data/recordset.h"
#include "demodata.h"
#include "paramdoc.h"
#include "server.h"

namespace {

using namespace divrin::server;

struct Demo
{
    QTemporaryDir dir;
    std::unique_ptr<Server> server;
    QString tokens[4];

    Demo()
    {
        const QString path = dir.filePath(QStringLiteral("fuzz.db"));
        InitOptions options;
        options.demo = true;
        options.paramCipherKey = QStringLiteral("0123456789ABCDEF");
        initDatabase(path, options);
        ServerOptions serverOptions;
        serverOptions.paramCipherKey = options.paramCipherKey;
        server = Server::openSqlite(path, serverOptions);
        for (int user = 1; user <= 3; ++user)
            tokens[user] = server->loginTrusted(user).token;
    }
};

Demo &demo()
{
    static Demo instance;
    return instance;
}

void parseOnly(const QByteArray &text)
{
    QString error;
    const auto doc = ParamDoc::parse(text, &error);
    if (doc == std::nullopt && error.isEmpty())
        std::abort();   // a refusal always says why
    if (doc) {
        for (const auto &entry : doc->root.entries) {
            const QByteArray &name = entry.first;
            const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return c > 0; });
            if (ascii && doc->root.value(name.constData()) == std::nullopt)
                std::abort();   // every attribute read is found again by its name
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    if (newline < 0) {
        parseOnly(input);
        return 0;
    }
    QByteArray method = input.left(newline);
    const QByteArray body = input.mid(newline + 1);
    parseOnly(body);

    int user = 1;
    if (method.size() >= 2 && (method[0] == '2' || method[0] == '3') && method[1] == ':') {
        user = method[0] - '0';
        method.remove(0, 2);
    }
    Demo &d = demo();
    const CallResult r = d.server->call(d.tokens[user], QString::fromUtf8(method), body);
    if (r.unauthorized)
        std::abort();   // the session is valid whatever the request
    if (r.result < 0 && r.error.isEmpty())
        std::abort();   // a failure always says why
    if (r.error.size() > 1000)
        std::abort();   // error texts quote values only in part
    if (!r.rowset.isEmpty() && !data::AdoXml::read(r.rowset))
        std::abort();   // what the server sends, the host can read
    return 0;
}
