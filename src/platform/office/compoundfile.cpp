/*
 * Reads and builds compound files: a header sector, then numbered sectors that tables link into
 * chains. open() must succeed before streams are asked for: it loads the FAT first, because the
 * directory, the mini stream and the mini FAT are all chains through it, and keeps the result in
 * Private. stream() then finds a directory entry by name and follows its chain, through the mini
 * FAT for small streams and the FAT for the rest. buildCompoundFile() goes the other way: it fixes
 * the place of every sector first and then writes them in that same order. Both directions share
 * Entry and the marker constants.
 */
#include "compoundfile.h"

#include <algorithm>
#include <vector>

#include "bytes_p.h"

namespace office {

using bytes::u16;
using bytes::u32;
using bytes::u64;

namespace {

// Markers stored in the tables in place of a sector number. Apart from kEndOfChain they are not
// accepted inside a chain: being far above any table size, they fail the range test in chain().
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
// The same value as kFreeSect, but used for the links between directory entries.
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr int kHeaderDifat = 109;
constexpr uint32_t kMiniCutoff = 4096;
constexpr int kMiniSector = 64;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// One directory entry, filled from the file by readDirectory() and from the given streams by
// buildCompoundFile().
struct Entry {
    QString name;
    int type = 0; // 1 storage, 2 stream, 5 root
    // Indexes into the entries vector, not sector numbers: left and right lead to siblings, child
    // to the top of the tree inside a storage.
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    // For a stream below kMiniCutoff this is a mini sector number, otherwise a sector of the file.
    // The root's start and size describe the mini stream itself.
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
};

QString damaged(const QString &what)
{
    return QStringLiteral("复合文档已损坏（%1）").arg(what);
}

} // namespace

// State of one opened file. data points into the caller's bytes; the tables, the entries and the
// mini stream are copies.
struct CompoundFileReader::Private {
    const unsigned char *data = nullptr;
    qsizetype size = 0;
    uint32_t sectorSize = 512;
    uint32_t sectorCount = 0; // sectors present in the file after the header
    std::vector<uint32_t> fat;
    std::vector<uint32_t> miniFat;
    std::vector<Entry> entries;
    std::vector<uint32_t> rootStreams; // entry indexes directly under the root
    QByteArray miniStream;

    // The header takes up one whole sector, so sector s begins at (s + 1) * sectorSize: with
    // 512-byte sectors, sector 2 is at 1536. The index must already be checked against
    // sectorCount.
    const unsigned char *sector(uint32_t s) const { return data + qsizetype(s + 1) * sectorSize; }
    // Bytes of sector s that the file really holds. In a file of 1636 bytes with 512-byte sectors,
    // sector 2 starts at 1536 and has 100.
    qsizetype sectorBytes(uint32_t s) const
    {
        const qsizetype at = qsizetype(s + 1) * sectorSize;
        return std::min<qsizetype>(sectorSize, size - at);
    }

    // The chain from start through the FAT, each sector checked against the file and visited once.
    bool chain(uint32_t start, const std::vector<uint32_t> &table, uint32_t limit,
               std::vector<uint32_t> *out, QString *error) const
    {
        out->clear();
        std::vector<bool> seen(table.size());
        for (uint32_t s = start; s != kEndOfChain;) {
            // Both limits are needed: a FAT is made of whole sectors and usually has more slots
            // than the file has sectors, while a short FAT may not cover them all.
            if (s >= table.size() || s >= limit) {
                *error = damaged(QStringLiteral("扇区索引 %1 越界").arg(s));
                return false;
            }
            // Without this a chain that links back to itself would never end and out would grow
            // without bound.
            if (seen[s]) {
                *error = damaged(QStringLiteral("扇区链循环"));
                return false;
            }
            seen[s] = true;
            out->push_back(s);
            s = table[s];
        }
        return true;
    }

    // Copies length bytes of a FAT chain into one array. True does not promise the full length:
    // when the file is cut inside its last sector, into ends up shorter than asked.
    bool readChain(uint32_t start, uint64_t length, QByteArray *into, QString *error) const
    {
        std::vector<uint32_t> sectors;
        if (!chain(start, fat, sectorCount, &sectors, error))
            return false;
        // Tested before the resize, so the allocation is bounded by the sectors of the chain and
        // not by a length field that may hold anything.
        if (uint64_t(sectors.size()) * sectorSize < length) {
            *error = damaged(QStringLiteral("数据流比其扇区链长"));
            return false;
        }
        into->resize(qsizetype(length));
        qsizetype done = 0;
        for (uint32_t s : sectors) {
            if (done >= into->size())
                break;
            const qsizetype n = std::min<qsizetype>(sectorBytes(s), into->size() - done);
            std::memcpy(into->data() + done, sector(s), size_t(n));
            done += n;
            // Only the file's last sector can be short (the chain checked every index against
            // the sectors present): the stream ends there, and its reader says if that is too soon.
            if (n < std::min<qsizetype>(sectorSize, into->size() - done + n))
                break;
        }
        // Drops the part of the buffer that was not filled when the loop ended at a short sector.
        into->resize(done);
        return true;
    }

    bool readFat(QString *error);
    bool readDirectory(uint32_t firstDirSector, QString *error);
    void collectRootStreams();
};

// Collects the numbers of the FAT's own sectors, the first 109 from the header and the others from
// the DIFAT chain, then joins those sectors into one table. No chain can be followed before this
// has run.
bool CompoundFileReader::Private::readFat(QString *error)
{
    const unsigned char *h = data;
    const uint32_t fatSectors = u32(h + 0x2C);
    uint32_t difatSector = u32(h + 0x44);
    const uint32_t perSector = sectorSize / 4;
    // The count comes from the file and sizes the reserve below, so it is held to the number of
    // sectors present.
    if (fatSectors > sectorCount) {
        *error = damaged(QStringLiteral("分配表扇区数 %1 超出文件").arg(fatSectors));
        return false;
    }
    std::vector<uint32_t> fatList;
    fatList.reserve(fatSectors);
    for (int i = 0; i < kHeaderDifat && fatList.size() < fatSectors; ++i) {
        const uint32_t s = u32(h + 0x4C + 4 * i);
        if (s == kFreeSect)
            break;
        fatList.push_back(s);
    }
    // The DIFAT chain cannot go through chain(), which needs the FAT still being built, so it has
    // its own range and loop checks.
    std::vector<bool> seenDifat(sectorCount);
    while (fatList.size() < fatSectors && difatSector != kEndOfChain && difatSector != kFreeSect) {
        if (difatSector >= sectorCount || seenDifat[difatSector]) {
            *error = damaged(QStringLiteral("主分配表链无效"));
            return false;
        }
        seenDifat[difatSector] = true;
        if (sectorBytes(difatSector) < qsizetype(sectorSize)) {
            *error = damaged(QStringLiteral("文件被截断"));
            return false;
        }
        const unsigned char *p = sector(difatSector);
        // The last slot of a DIFAT sector is the link to the next one, so a 512-byte sector lists
        // 127 FAT sectors and not 128.
        for (uint32_t i = 0; i + 1 < perSector && fatList.size() < fatSectors; ++i) {
            const uint32_t s = u32(p + 4 * i);
            if (s == kFreeSect)
                break;
            fatList.push_back(s);
        }
        difatSector = u32(p + 4 * (perSector - 1));
    }
    if (fatList.empty()) {
        *error = damaged(QStringLiteral("没有分配表"));
        return false;
    }
    // Sized by the sectors actually listed, which can be fewer than the header's count when a free
    // slot ends the list early. Each of them must be complete, since perSector values are read
    // from it.
    fat.assign(size_t(fatList.size()) * perSector, kFreeSect);
    for (size_t i = 0; i < fatList.size(); ++i) {
        const uint32_t s = fatList[i];
        if (s >= sectorCount || sectorBytes(s) < qsizetype(sectorSize)) {
            *error = damaged(QStringLiteral("分配表扇区 %1 越界").arg(s));
            return false;
        }
        const unsigned char *p = sector(s);
        for (uint32_t j = 0; j < perSector; ++j)
            fat[i * perSector + j] = u32(p + 4 * j);
    }
    return true;
}

// Parses the directory chain into 128-byte entries. Positions in the entries vector are the
// numbers that left, right and child refer to, so unused entries are kept too.
bool CompoundFileReader::Private::readDirectory(uint32_t firstDirSector, QString *error)
{
    QByteArray dir;
    std::vector<uint32_t> sectors;
    // The directory's length is not taken from the header; the chain is walked once to count its
    // sectors and again by readChain() to copy them.
    if (!chain(firstDirSector, fat, sectorCount, &sectors, error))
        return false;
    if (!readChain(firstDirSector, uint64_t(sectors.size()) * sectorSize, &dir, error))
        return false;
    const bool v3 = sectorSize == 512;
    const auto *p = reinterpret_cast<const unsigned char *>(dir.constData());
    for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
        const unsigned char *e = p + at;
        Entry entry;
        // The stored length is in bytes and counts the closing zero: "Root Entry" has 22, which
        // gives 22 / 2 - 1 = 10 characters. The cap of 64 keeps the read inside the name field,
        // and a length of 0 gives an empty name.
        const int nameBytes = std::min<int>(u16(e + 64), 64);
        const int chars = std::max(0, nameBytes / 2 - 1);
        entry.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(e), chars);
        entry.type = e[66];
        entry.left = u32(e + 68);
        entry.right = u32(e + 72);
        entry.child = u32(e + 76);
        entry.start = u32(e + 116);
        // Version 3 files may leave garbage in the high half of the size.
        entry.size = v3 ? u32(e + 120) : u64(e + 120);
        entries.push_back(entry);
    }
    // Everything later relies on entry 0 being the root: its child starts the stream tree and its
    // start and size locate the mini stream.
    if (entries.empty() || entries[0].type != 5) {
        *error = damaged(QStringLiteral("没有根目录项"));
        return false;
    }
    return true;
}

void CompoundFileReader::Private::collectRootStreams()
{
    // Walk the sibling tree under the root; a cycle or a stray index just ends that branch.
    std::vector<bool> seen(entries.size());
    std::vector<uint32_t> stack{entries[0].child};
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        if (i >= entries.size() || seen[i])
            continue;
        seen[i] = true;
        // Storages are passed over without entering their child, so streams nested in them are not
        // found, but their siblings are still followed.
        if (entries[i].type == 2)
            rootStreams.push_back(i);
        stack.push_back(entries[i].left);
        stack.push_back(entries[i].right);
    }
    // The walk order depends on the shape of the tree. Sorting by index restores directory order
    // for streamNames(), and makes stream() take the lowest entry when names repeat.
    std::sort(rootStreams.begin(), rootStreams.end());
}

CompoundFileReader::CompoundFileReader()
    : d(std::make_unique<Private>())
{
}

CompoundFileReader::~CompoundFileReader() = default;

bool CompoundFileReader::hasSignature(QByteArrayView file)
{
    return file.size() >= 8 && std::memcmp(file.data(), kSignature, 8) == 0;
}

bool CompoundFileReader::open(QByteArrayView file, QString *error)
{
    QString ignored; // callers may pass no error text
    if (!error)
        error = &ignored;
    *d = Private();
    d->data = reinterpret_cast<const unsigned char *>(file.data());
    d->size = file.size();
    if (!hasSignature(file)) {
        *error = QStringLiteral("不是复合文档");
        return false;
    }
    if (file.size() < 512) { // the signature without its header: a file cut short
        *error = damaged(QStringLiteral("文件被截断"));
        return false;
    }
    const unsigned char *h = d->data;
    // The sector size as a power of two: 9 gives 512 bytes and 12 gives 4096. The mini sector
    // shift must be 6, matching kMiniSector.
    const uint16_t shift = u16(h + 0x1E);
    if (u16(h + 0x1C) != 0xFFFE || (shift != 9 && shift != 12) || u16(h + 0x20) != 6) {
        *error = damaged(QStringLiteral("文件头无效"));
        return false;
    }
    d->sectorSize = 1u << shift;
    // Room for the header sector and one more, which also keeps the subtraction below from going
    // negative.
    if (file.size() < qsizetype(d->sectorSize) * 2) {
        *error = damaged(QStringLiteral("文件被截断"));
        return false;
    }
    // Counts the sectors after the header, rounding up so that a short last one is included: 1636
    // bytes with 512-byte sectors leave 1124, which is 3 sectors.
    d->sectorCount = uint32_t((file.size() - d->sectorSize + d->sectorSize - 1) / d->sectorSize);
    if (!d->readFat(error) || !d->readDirectory(u32(h + 0x30), error))
        return false;
    d->collectRootStreams();

    const Entry &root = d->entries[0];
    // A file without small streams has no mini stream, as buildCompoundFile() writes it when every
    // stream is large or empty; miniFat then stays empty as well.
    if (root.size > 0 && root.start != kEndOfChain) {
        if (!d->readChain(root.start, root.size, &d->miniStream, error))
            return false;
        std::vector<uint32_t> sectors;
        const uint32_t miniFatStart = u32(h + 0x3C);
        if (miniFatStart != kEndOfChain && miniFatStart != kFreeSect) {
            if (!d->chain(miniFatStart, d->fat, d->sectorCount, &sectors, error))
                return false;
            QByteArray table;
            if (!d->readChain(miniFatStart, uint64_t(sectors.size()) * d->sectorSize, &table, error))
                return false;
            const auto *t = reinterpret_cast<const unsigned char *>(table.constData());
            d->miniFat.resize(size_t(table.size() / 4));
            for (size_t i = 0; i < d->miniFat.size(); ++i)
                d->miniFat[i] = u32(t + 4 * i);
        }
    }
    return true;
}

QStringList CompoundFileReader::streamNames() const
{
    QStringList names;
    for (uint32_t i : d->rootStreams)
        names << d->entries[i].name;
    return names;
}

// Looks only at streams directly under the root, as stream() does.
bool CompoundFileReader::hasStream(const QString &name) const
{
    return streamNames().contains(name, Qt::CaseInsensitive);
}

bool CompoundFileReader::stream(const QString &name, QByteArrayView *out, QByteArray *storage,
                                QString *error) const
{
    QString ignored;
    if (!error)
        error = &ignored;
    // Names differing only in case count as equal, and the first match in directory order wins.
    const Entry *entry = nullptr;
    for (uint32_t i : d->rootStreams) {
        if (d->entries[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            entry = &d->entries[i];
            break;
        }
    }
    if (!entry) {
        *error = QStringLiteral("复合文档中没有“%1”数据流").arg(name);
        return false;
    }
    // Rejects a length greater than the whole file before it is used in the arithmetic and
    // allocation below.
    if (entry->size >= kMiniCutoff && entry->size > uint64_t(d->size)) {
        *error = damaged(QStringLiteral("数据流长度无效"));
        return false;
    }
    // Size alone decides which table start belongs to. An empty stream also comes this way: with
    // kEndOfChain as its start it gives an empty chain and an empty view.
    if (entry->size < kMiniCutoff) {
        std::vector<uint32_t> sectors;
        // Counts whole mini sectors only, so copying up to 64 bytes from any accepted index stays
        // inside miniStream.
        const uint32_t limit = uint32_t(d->miniStream.size() / kMiniSector);
        if (!d->chain(entry->start, d->miniFat, limit, &sectors, error))
            return false;
        if (uint64_t(sectors.size()) * kMiniSector < entry->size) {
            *error = damaged(QStringLiteral("数据流比其扇区链长"));
            return false;
        }
        storage->resize(qsizetype(entry->size));
        qsizetype done = 0;
        for (uint32_t s : sectors) {
            // The last piece may be partial: 100 bytes are copied as 64 and then 36. Sectors
            // chained beyond the stream's size are ignored.
            const qsizetype n = std::min<qsizetype>(kMiniSector, storage->size() - done);
            if (n <= 0)
                break;
            std::memcpy(storage->data() + done, d->miniStream.constData() + qsizetype(s) * kMiniSector,
                        size_t(n));
            done += n;
        }
        *out = QByteArrayView(*storage);
        return true;
    }
    std::vector<uint32_t> sectors;
    if (!d->chain(entry->start, d->fat, d->sectorCount, &sectors, error))
        return false;
    const uint64_t needed = (entry->size + d->sectorSize - 1) / d->sectorSize;
    if (sectors.size() < needed) {
        *error = damaged(QStringLiteral("数据流比其扇区链长"));
        return false;
    }
    // Only the sectors the size calls for have to be adjacent; extra ones at the end of the chain
    // do not matter. The size is at least kMiniCutoff here, so sectors[0] exists.
    bool contiguous = true;
    for (uint64_t i = 1; i < needed && contiguous; ++i)
        contiguous = sectors[i] == sectors[i - 1] + 1;
    const qsizetype begin = qsizetype(sectors[0] + 1) * d->sectorSize;
    if (contiguous) { // a file whose last sector is short gives the stream as far as it goes
        *out = QByteArrayView(d->data + begin, std::min<qsizetype>(qsizetype(entry->size), d->size - begin));
        return true;
    }
    if (!d->readChain(entry->start, entry->size, storage, error))
        return false;
    *out = QByteArrayView(*storage);
    return true;
}

// --- writing ---

namespace {

// The format orders siblings by name length first, then by upper-case code units.
bool directoryLess(const QString &a, const QString &b)
{
    // "Book" therefore sorts before "Workbook", and "Z" before "AA". Readers that search the tree
    // by comparing names depend on this order.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

// A balanced binary tree over sorted ids; every node black, which the format allows.
uint32_t buildTree(const std::vector<uint32_t> &ids, int lo, int hi, std::vector<Entry> &entries)
{
    // Also the result for a file without streams, where hi starts at -1 and the root gets no
    // child.
    if (lo > hi)
        return kNoStream;
    const int mid = (lo + hi) / 2;
    // The recursion fills in links but never resizes entries, so this reference stays valid.
    Entry &e = entries[ids[size_t(mid)]];
    e.left = buildTree(ids, lo, mid - 1, entries);
    entries[ids[size_t(mid)]].right = buildTree(ids, mid + 1, hi, entries);
    return ids[size_t(mid)];
}

// Rounds up: 0 bytes need 0 units, 512 bytes one unit of 512, and 513 bytes two.
uint32_t sectorsFor(qsizetype bytes, qsizetype unit) { return uint32_t((bytes + unit - 1) / unit); }

} // namespace

// Works in two passes: the first gives every part its sectors and the second writes the bytes.
// Sector numbers are fixed before anything is written, so the parts must be written in exactly the
// order they were numbered.
QByteArray buildCompoundFile(const QList<std::pair<QString, QByteArray>> &streams)
{
    using bytes::put16;
    using bytes::put32;
    using bytes::put64;
    constexpr uint32_t S = 512;
    constexpr uint32_t perFat = S / 4;

    // Sector layout: big streams, mini-stream container, mini FAT, directory, FAT, DIFAT.
    std::vector<Entry> entries(1);
    entries[0].name = QStringLiteral("Root Entry");
    entries[0].type = 5;
    QByteArray mini;
    std::vector<uint32_t> miniFat;
    uint32_t next = 0;
    std::vector<std::pair<uint32_t, uint32_t>> bigRuns; // first sector, count
    for (const auto &[name, data] : streams) {
        Entry e;
        // The name field holds 32 code units including the closing zero, so longer names are cut
        // to 31.
        e.name = name.left(31);
        e.type = 2;
        e.size = uint64_t(data.size());
        if (data.isEmpty()) {
            e.start = kEndOfChain;
        } else if (data.size() < qsizetype(kMiniCutoff)) {
            // Mini sectors are numbered on from the streams before. If the first small stream has
            // 100 bytes it takes mini sectors 0 and 1, its links are 1 and kEndOfChain, and the
            // next one starts at 2.
            const uint32_t first = uint32_t(miniFat.size());
            const uint32_t n = sectorsFor(data.size(), kMiniSector);
            for (uint32_t i = 0; i < n; ++i)
                miniFat.push_back(i + 1 < n ? first + i + 1 : kEndOfChain);
            mini.append(data);
            // Fills up the last mini sector so that the next small stream begins on a 64-byte
            // boundary.
            mini.append(QByteArray(qsizetype(n) * kMiniSector - data.size(), '\0'));
            e.start = first;
        } else {
            const uint32_t n = sectorsFor(data.size(), S);
            e.start = next;
            bigRuns.push_back({next, n});
            next += n;
        }
        entries.push_back(e);
    }
    const uint32_t miniContainer = sectorsFor(mini.size(), S);
    const uint32_t miniContainerStart = next;
    if (miniContainer) {
        bigRuns.push_back({next, miniContainer});
        // The root entry owns the container of all small streams; readers reach the mini stream
        // through these two fields.
        entries[0].start = next;
        entries[0].size = uint64_t(mini.size());
        next += miniContainer;
    }
    const uint32_t miniFatSectors = sectorsFor(qsizetype(miniFat.size()) * 4, S);
    const uint32_t miniFatStart = miniFatSectors ? next : kEndOfChain;
    if (miniFatSectors)
        bigRuns.push_back({next, miniFatSectors});
    next += miniFatSectors;
    // Four entries of 128 bytes fit in a sector. The root is always there, so the directory has at
    // least one.
    const uint32_t dirSectors = sectorsFor(qsizetype(entries.size()) * 128, S);
    const uint32_t dirStart = next;
    bigRuns.push_back({next, dirSectors});
    next += dirSectors;
    uint32_t fatSectors = 1, difatSectors = 0;
    // The FAT must also describe its own sectors and the DIFAT's, so its size depends on itself;
    // the loop repeats until the counts settle. With next = 128, one FAT sector makes 129 in
    // total, which needs 2; the total of 130 still needs 2, and the loop ends.
    for (;;) {
        const uint32_t total = next + fatSectors + difatSectors;
        const uint32_t needFat = sectorsFor(total, perFat);
        const uint32_t needDifat = needFat > uint32_t(kHeaderDifat)
                                       ? sectorsFor(needFat - kHeaderDifat, perFat - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const uint32_t fatStart = next;
    const uint32_t difatStart = fatStart + fatSectors;
    const uint32_t total = difatStart + difatSectors;

    // Slots past the last sector of the file keep the free marker.
    std::vector<uint32_t> fat(size_t(fatSectors) * perFat, kFreeSect);
    for (const auto &[first, n] : bigRuns)
        for (uint32_t i = 0; i < n; ++i)
            fat[first + i] = i + 1 < n ? first + i + 1 : kEndOfChain;
    // FAT and DIFAT sectors are marked by kind and not chained; they are found through the
    // header's list and the DIFAT links.
    for (uint32_t i = 0; i < fatSectors; ++i)
        fat[fatStart + i] = kFatSect;
    for (uint32_t i = 0; i < difatSectors; ++i)
        fat[difatStart + i] = kDifSect;

    // The ids start at 1 because the root is not its own child. Only the ids are sorted; the
    // entries stay in the order the streams were given.
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i < entries.size(); ++i)
        ids.push_back(i);
    std::sort(ids.begin(), ids.end(),
              [&](uint32_t a, uint32_t b) { return directoryLess(entries[a].name, entries[b].name); });
    entries[0].child = buildTree(ids, 0, int(ids.size()) - 1, entries);

    QByteArray out;
    // One sector more than total, for the header.
    out.reserve(qsizetype(total + 1) * S);
    // Header.
    out.append(reinterpret_cast<const char *>(kSignature), 8);
    out.append(QByteArray(16, '\0'));
    put16(out, 0x003E);
    put16(out, 0x0003);
    put16(out, 0xFFFE);
    put16(out, 9);
    put16(out, 6);
    out.append(QByteArray(6, '\0'));
    put32(out, 0); // directory sectors: always 0 in version 3
    put32(out, fatSectors);
    put32(out, dirStart);
    put32(out, 0);
    put32(out, kMiniCutoff);
    put32(out, miniFatStart);
    put32(out, miniFatSectors);
    put32(out, difatSectors ? difatStart : kEndOfChain);
    put32(out, difatSectors);
    for (int i = 0; i < kHeaderDifat; ++i)
        put32(out, uint32_t(i) < fatSectors ? fatStart + uint32_t(i) : kFreeSect);

    auto padSector = [&out] {
        const qsizetype rest = out.size() % S;
        if (rest)
            out.append(QByteArray(S - rest, '\0'));
    };
    // Must pick the same streams, in the same order, as the layout loop that gave them their
    // sectors.
    for (const auto &[name, data] : streams) {
        if (data.size() >= qsizetype(kMiniCutoff)) {
            out.append(data);
            padSector();
        }
    }
    Q_ASSERT(out.size() == qsizetype(miniContainerStart + 1) * S);
    out.append(mini);
    padSector();
    for (uint32_t v : miniFat)
        put32(out, v);
    // Rounds the mini FAT up to a whole sector with free slots. Without small streams the output
    // is already aligned and nothing is added.
    while (out.size() % S)
        put32(out, kFreeSect);
    for (const Entry &e : entries) {
        QByteArray name(64, '\0');
        for (qsizetype i = 0; i < e.name.size(); ++i)
            bytes::set16(name, i * 2, e.name.at(i).unicode());
        out.append(name);
        // Length in bytes with the closing zero, as readDirectory() expects: "Workbook" gives 18.
        put16(out, uint16_t((e.name.size() + 1) * 2));
        out.append(char(e.type));
        out.append(char(1)); // black
        put32(out, e.left);
        put32(out, e.right);
        put32(out, e.child);
        out.append(QByteArray(16 + 4 + 16, '\0')); // class id, state bits, times
        put32(out, e.start);
        put64(out, e.size);
    }
    // Fills the directory's last sector with unused entries of 68 + 12 + 48 = 128 bytes. Their
    // links are set to kNoStream because zero would point to the root.
    while (out.size() % S) {
        out.append(QByteArray(68, '\0'));
        put32(out, kNoStream);
        put32(out, kNoStream);
        put32(out, kNoStream);
        out.append(QByteArray(48, '\0'));
    }
    for (uint32_t v : fat)
        put32(out, v);
    for (uint32_t i = 0; i < difatSectors; ++i) {
        for (uint32_t j = 0; j + 1 < perFat; ++j) {
            // Number of the FAT sector listed in this slot. The header covers 0 to 108, the first
            // DIFAT sector 109 to 235, and the second goes on from 236.
            const uint32_t k = kHeaderDifat + i * (perFat - 1) + j;
            put32(out, k < fatSectors ? fatStart + k : kFreeSect);
        }
        // The last slot links to the next DIFAT sector, which directly follows this one.
        put32(out, i + 1 < difatSectors ? difatStart + i + 1 : kEndOfChain);
    }
    return out;
}

} // namespace office
