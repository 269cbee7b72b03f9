// Figures of the data layer on a 100,000-row recordset of the settings record, in one run:
// XML to recordset against pugixml's bare parse, filter, sort, clone plus 10,000 locates,
// and the memory the rows take. Each figure is the median of several runs.
//
// The reader and its baseline run in the same rounds, each round the other one first, with
// the allocator kept warm for both: freed memory stays with the process, so that neither side
// pays the page faults of fresh memory that the other was spared.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <malloc.h>

#include <pugixml.hpp>

#include "data/adoxml.h"
#include "data/recordset.h"

namespace {

using Clock = std::chrono::steady_clock;

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
long residentKiB(const char *field)
{
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kib = std::atol(line + std::strlen(field));
    std::fclose(f);
    return kib;
}

// The peak (VmHWM) starts again from what is resident now.
void resetPeakResident()
{
    if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

struct Pair
{
    double baseline, measured, ratio, lowRatio, highRatio;   // medians in ms; ratio of the medians
};

// Both sides once to warm up, then `runs` rounds of both, the order swapped each round.
Pair interleaved(int runs, const std::function<void()> &baseline, const std::function<void()> &measured)
{
    auto time = [](const std::function<void()> &work) {
        const auto t0 = Clock::now();
        work();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    baseline();
    measured();
    std::vector<double> a, b, ratios;
    for (int i = 0; i < runs; ++i) {
        double ta, tb;
        if (i % 2 == 0) {
            ta = time(baseline);
            tb = time(measured);
        } else {
            tb = time(measured);
            ta = time(baseline);
        }
        a.push_back(ta);
        b.push_back(tb);
        ratios.push_back(tb / ta);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::sort(ratios.begin(), ratios.end());
    return {median(a), median(b), median(b) / median(a), ratios.front(), ratios.back()};
}

std::unique_ptr<data::Recordset> makeSettings(int rows)
{
    using data::FieldDef;
    using data::FieldType;
    using data::Variant;
    std::vector<FieldDef> fields = {
        {QStringLiteral("l_bh"), FieldType::Integer, 10, 0, 0, false},
        {QStringLiteral("l_ztbh"), FieldType::Integer},
        {QStringLiteral("l_zqnm"), FieldType::Integer},
        {QStringLiteral("vc_zqdm"), FieldType::Text, 0, 0, 16},
        {QStringLiteral("vc_zqjc"), FieldType::Text, 0, 0, 64},
        {QStringLiteral("l_zqlb"), FieldType::Integer},
        {QStringLiteral("l_sclb"), FieldType::Integer},
        {QStringLiteral("l_sfzt"), FieldType::Integer},
        {QStringLiteral("l_ztms"), FieldType::Integer},
        {QStringLiteral("d_date"), FieldType::Date},
        {QStringLiteral("l_xgbz"), FieldType::Integer},
        {QStringLiteral("vc_maker"), FieldType::Text, 0, 0, 32},
        {QStringLiteral("vc_fhr"), FieldType::Text, 0, 0, 32},
        {QStringLiteral("d_sjc"), FieldType::DateTime},
    };
    const QString names[] = {QStringLiteral("华宝添益"), QStringLiteral("银华日利"), QStringLiteral("建信添益"),
                             QStringLiteral("国泰货币"), QStringLiteral("招商理财"), QStringLiteral("易方达现金宝")};
    const QString people[] = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    std::mt19937 rng(42);
    auto rs = std::make_unique<data::Recordset>(std::move(fields));
    rs->reserve(rows);
    const double base = data::toOleDate(QDate(2019, 1, 1));
    for (int i = 0; i < rows; ++i) {
        const int code = 100000 + int(rng() % 900000);
        rs->appendRow({i + 1, 1 + int(rng() % 5), 10000 + i, QString::number(code),
                       names[rng() % 6] + QString::number(i % 100), 1 + int(rng() % 3), 3, int(rng() % 2),
                       int(rng() % 3), Variant::oleDate(base + double(rng() % 700)), int(rng() % 4),
                       people[rng() % 3], (rng() % 2) ? Variant(people[rng() % 3]) : Variant::null(),
                       Variant::oleDate(base + double(rng() % 700) + double(rng() % 86400) / 86400.0)});
    }
    rs->moveFirst();
    return rs;
}

} // namespace

int main(int argc, char **argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = 7;
    QByteArray xml = data::AdoXml::write(*makeSettings(rows));
    std::printf("rows: %d, XML text: %.1f MB\n", rows, xml.size() / 1048576.0);

    // Resident memory of the process: what reading the text adds at its peak, and what the
    // recordset keeps, before the allocator is set to keep what is freed.
    {
        const long before = residentKiB("VmRSS:");
        resetPeakResident();
        auto kept = data::AdoXml::read(xml);
        const long peak = residentKiB("VmHWM:");
        const long after = residentKiB("VmRSS:");
        std::printf("resident memory: reading %.1f MiB at its peak, the recordset %.1f MiB after "
                    "(the text %.1f MiB; the rows' own count %.1f MiB)\n",
                    (peak - before) / 1024.0, (after - before) / 1024.0, xml.size() / 1048576.0,
                    kept ? double(kept->memoryUsage()) / 1048576.0 : 0.0);
    }

    // Warm allocator: no block of its own mapping (it would be unmapped on free), no trimming.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());

    const unsigned options = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_wconv_attribute;
    auto bareParse = [&] {
        pugi::xml_document doc;
        doc.load_buffer(xml.constData(), std::size_t(xml.size()), options, pugi::encoding_utf8);
    };
    std::unique_ptr<data::Recordset> read;
    auto toRecordset = [&] {
        read.reset();
        read = data::AdoXml::read(xml);
    };
    const auto [bare, reader, ratio, low, high] = interleaved(runs, bareParse, toRecordset);
    if (!read || read->recordCount() != rows) {
        std::fprintf(stderr, "reading the XML text failed\n");
        return 1;
    }
    std::printf("pugixml bare parse: %8.2f ms\n", bare);
    std::printf("XML to recordset:   %8.2f ms  (%.2f x the bare parse, rounds %.2f-%.2f; limit 2.0, aim 1.5)\n",
                reader, ratio, low, high);

    const double write = medianMs(runs, [&] { (void)data::AdoXml::write(*read); });
    std::printf("recordset to XML:   %8.2f ms\n", write);

    int matched = 0;
    const double filter = medianMs(runs, [&] {
        read->setFilter(QString());
        read->setFilter(QStringLiteral("vc_zqdm like '%60%'"));
        matched = read->recordCount();
    });
    read->setFilter(QString());
    std::printf("filter vc_zqdm like '%%60%%': %6.2f ms  (%d rows; limit 10 ms)\n", filter, matched);

    const double sortText = medianMs(runs, [&] {
        read->setSort(QString());
        read->setSort(QStringLiteral("vc_zqjc"));
    });
    read->setSort(QString());
    std::printf("sort on vc_zqjc:    %8.2f ms  (limit 60 ms)\n", sortText);

    std::vector<data::Variant> keys;
    std::mt19937 rng(7);
    for (int i = 0; i < 10000; ++i)
        keys.emplace_back(1 + int(rng() % unsigned(rows)));
    // The first locate on a view builds its key index; clones of the same view share it. A
    // change of a value drops the index, so that every run builds it again.
    const data::Variant firstName = read->value(4);
    const double firstBuild = medianMs(runs, [&] {
        read->setValue(4, firstName);
        auto warm = read->clone();
        warm->locate({0}, {keys[0]}, false);
    });
    int found = 0;
    const double cloneLocate = medianMs(runs, [&] {
        auto copy = read->clone();
        found = 0;
        for (const data::Variant &k : keys)
            found += copy->locate({0}, {k}, false) ? 1 : 0;
    });
    std::printf("index build (once a view): %5.2f ms\n", firstBuild);
    std::printf("clone + 10,000 locates: %6.2f ms  (%d found; limit 5 ms)\n", cloneLocate, found);

    return 0;
}
