// zkpwd encrypt|decrypt --key KEY: enciphers or deciphers one parameter value, standard
// input to standard output, exactly as the server and the module do.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include <QByteArray>
#include <QString>

#include "cipher/zkPwd.h"

namespace {

int usage()
{
    std::fputs("usage: zkpwd encrypt|decrypt --key KEY   (value on standard input, UTF-8)\n", stderr);
    return 2;
}

// One value a call: a single trailing line break (as echo adds) is not part of it.
QString readValue()
{
    std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (!in.empty() && in.back() == '\n')
        in.pop_back();
    if (!in.empty() && in.back() == '\r')
        in.pop_back();
    return QString::fromUtf8(in.data(), qsizetype(in.size()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || std::string(argv[2]) != "--key")
        return usage();
    const std::string command = argv[1];
    const QString key = QString::fromUtf8(argv[3]);
    if (command != "encrypt" && command != "decrypt")
        return usage();
    // Only the keys the server and the module use: a deployment's, or an operator's number.
    if (!IsDeploymentKey(key) && !IsOperatorKey(key)) {
        std::fputs("zkpwd: the key is neither a deployment key (16 uppercase hexadecimal digits, as"
                   " Security/ParamCipherKey) nor an operator's number\n", stderr);
        return 2;
    }

    const QString value = readValue();
    QString result;
    if (command == "encrypt") {
        result = EncryptText(value, key);
        if (result.isEmpty()) {
            std::fputs("zkpwd: the value is too long to encipher\n", stderr);
            return 1;
        }
    } else if (!DecryptText(value, result, key)) {
        std::fputs("zkpwd: the input holds no Base64 cipher text\n", stderr);
        return 1;
    }
    const QByteArray out = result.toUtf8();
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
