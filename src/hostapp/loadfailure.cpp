#include "loadfailure.h"

#include <elf.h>

#include <cstring>

#include <QFile>

namespace fundhost {

namespace {

// The identification and machine of an ELF header: what must match the host's own.
struct ElfIdentity
{
    bool elf = false;
    bool complete = false;   // long enough to hold the header of its class
    unsigned char elfClass = 0;
    unsigned char byteOrder = 0;
    quint16 machine = 0;
};

ElfIdentity identityOf(const QByteArray &head)
{
    ElfIdentity identity;
    identity.elf = head.size() >= SELFMAG && std::memcmp(head.constData(), ELFMAG, SELFMAG) == 0;
    if (!identity.elf || head.size() <= EI_DATA)
        return identity;
    identity.elfClass = static_cast<unsigned char>(head[EI_CLASS]);
    identity.byteOrder = static_cast<unsigned char>(head[EI_DATA]);
    const qsizetype size = identity.elfClass == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (head.size() < size)
        return identity;
    identity.complete = true;
    // e_machine stands at the same offset in both classes, in the file's own byte order.
    const auto lo = static_cast<unsigned char>(head[offsetof(Elf32_Ehdr, e_machine)]);
    const auto hi = static_cast<unsigned char>(head[offsetof(Elf32_Ehdr, e_machine) + 1]);
    identity.machine = identity.byteOrder == ELFDATA2MSB ? quint16(lo << 8 | hi) : quint16(hi << 8 | lo);
    return identity;
}

// The host program's own: the system a module must be built for.
const ElfIdentity &hostIdentity()
{
    static const ElfIdentity identity = [] {
        QFile self(QStringLiteral("/proc/self/exe"));
        return self.open(QIODevice::ReadOnly) ? identityOf(self.read(sizeof(Elf64_Ehdr))) : ElfIdentity{};
    }();
    return identity;
}

// Whether the program and section header tables and every loaded segment lie inside the file
// (a file of the host's own class and byte order).
template <typename Ehdr, typename Phdr>
bool partsInsideFile(const QByteArray &file)
{
    const auto inside = [&](quint64 offset, quint64 length) {
        return offset <= quint64(file.size()) && length <= quint64(file.size()) - offset;
    };
    Ehdr header;
    std::memcpy(&header, file.constData(), sizeof header);
    if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0
        || !inside(header.e_phoff, quint64(header.e_phnum) * sizeof(Phdr)))
        return false;
    if (header.e_shnum != 0 && !inside(header.e_shoff, quint64(header.e_shnum) * header.e_shentsize))
        return false;
    for (int i = 0; i < header.e_phnum; ++i) {
        Phdr segment;
        std::memcpy(&segment, file.constData() + header.e_phoff + quint64(i) * sizeof(Phdr), sizeof segment);
        if (segment.p_type != PT_NULL && !inside(segment.p_offset, segment.p_filesz))
            return false;
    }
    return true;
}

} // namespace

QString truncatedLibraryReason(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};   // the loader says why
    // Mapped, not read: modules are tens of megabytes; only the headers are looked at.
    const qint64 size = file.size();
    uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    if (!mapped)
        return {};
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size);
    const ElfIdentity identity = identityOf(bytes);
    const ElfIdentity &host = hostIdentity();
    if (!identity.complete || !host.complete || identity.elfClass != host.elfClass
        || identity.byteOrder != host.byteOrder || identity.machine != host.machine)
        return {};
    const bool whole = identity.elfClass == ELFCLASS64 ? partsInsideFile<Elf64_Ehdr, Elf64_Phdr>(bytes)
                                                       : partsInsideFile<Elf32_Ehdr, Elf32_Phdr>(bytes);
    return whole ? QString() : QStringLiteral("模块文件已损坏（文件不完整）");
}

QString loadFailureReason(const QString &path, const QString &loaderText)
{
    QFile file(path);
    const ElfIdentity identity = identityOf(file.open(QIODevice::ReadOnly) ? file.read(sizeof(Elf64_Ehdr)) : QByteArray());
    const ElfIdentity &host = hostIdentity();
    if (!identity.elf)
        return QStringLiteral("该文件不是模块（不是可加载的程序库）");
    if (!identity.complete)
        return QStringLiteral("模块文件已损坏（文件不完整）");
    if (host.complete
        && (identity.elfClass != host.elfClass || identity.byteOrder != host.byteOrder || identity.machine != host.machine))
        return QStringLiteral("模块是为其他系统或处理器构建的，不能在本机使用");
    if (loaderText.contains(QLatin1String("cannot open shared object file")))
        return QStringLiteral("缺少模块所需的程序库");
    if (loaderText.contains(QLatin1String("undefined symbol")))
        return QStringLiteral("模块与本程序的程序库版本不符");
    return QStringLiteral("模块文件已损坏");
}

} // namespace fundhost
