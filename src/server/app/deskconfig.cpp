/*
 * Checks the options of one command, takes the cipher key out of a server configuration file and
 * prints the text of the desks' configuration around it. All checks come before the single print
 * at the end, so a refused call puts out no partial configuration. Wrong options end through
 * usage, trouble with the configuration file through failure.
 */
#include "deskconfig.h"

#include <QFileInfo>
#include <QUrl>

#include "cliargs.h"
#include "config.h"

namespace divrin::server::cli {

int deskConfigCommand(const Options &o)
{
    if (!o.has("config") || !o.has("server"))
        return usage(QStringLiteral("desk-config needs --config FILE (the server's) and --server URL"));
    const QString config = o.value("config");
    // StrictMode leaves an address with illegal characters invalid instead of repairing it, so the
    // check that follows refuses it.
    const QUrl url(o.value("server"), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
        return usage(QStringLiteral("--server takes the address the desks log in to, http(s)://HOST:PORT"));
    const QString caFile = o.value("ca-file");
    // The path becomes one line of the printed text, and a line feed in it would start another. A
    // --ca-file given with an empty value is refused as well, since an empty path is not absolute.
    if (caFile.contains(u'\n') || (o.has("ca-file") && !QFileInfo(caFile).isAbsolute()))
        return usage(QStringLiteral("--ca-file takes the absolute path of the file on the desks"));
    if (!QFileInfo(config).isReadable())
        return failure(QStringLiteral("cannot read %1 (run as its owner, or through sudo)").arg(config));
    const QString key = loadServerConfig(config).paramCipherKey;
    if (!isValidCipherKey(key))
        return failure(QStringLiteral("%1 holds no valid Security/ParamCipherKey").arg(config));

    QString text = QStringLiteral(
        "; fundhost desk configuration, made by divrin-server desk-config.\n"
        "; Install it on every desk as /etc/fundhost/fundhost.conf, owned by root, readable by the\n"
        "; desk's operators only (mode 0640, group of the operators). An operator's own\n"
        "; ~/.config/fundhost/fundhost.conf is read over it.\n"
        "[Server]\n"
        "Url=%1\n").arg(url.toString());
    if (!caFile.isEmpty())
        text += QStringLiteral("CaFile=%1\n").arg(caFile);
    text += QStringLiteral("\n[Security]\nParamCipherKey=%1\n").arg(key);
    print(text);
    return 0;
}

} // namespace divrin::server::cli
