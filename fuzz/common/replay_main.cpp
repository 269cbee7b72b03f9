// Without libFuzzer: feeds every file given on the command line (folders: their files) to
// the fuzz target once.
#include <cstdint>
#include <cstdio>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size);

namespace {

int replay(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        // An unreadable file adds nothing to the count, and the replay goes on with the next one.
        return 0;
    }
    const QByteArray data = file.readAll();
    // The target's return value is ignored: a broken check aborts, which ends the whole process at
    // that input.
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(data.constData()), std::size_t(data.size()));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files += replay(it.next());
        } else {
            files += replay(arg);
        }
    }
    std::printf("replayed %d inputs\n", files);
    // Replaying nothing is a failure, so an empty folder or a mistyped path can't pass as a good
    // run.
    return files > 0 ? 0 : 1;
}
