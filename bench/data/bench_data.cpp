// Figures of the data layer on a 100,000-row recordset of the settings record, in one run:
// XML to recordset against pugixml's bare parse, filter, sort, clone plus 10,000 locates,
// and the memory the rows take. Each figure is the median of several runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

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
    auto rs = makeSettings(rows);
    const QByteArray xml = data::AdoXml::write(*rs);
    std::printf("rows: %d, XML text: %.1f MB\n", rows, xml.size() / 1048576.0);

    const unsigned options = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_wconv_attribute;
    const double bare = medianMs(runs, [&] {
        pugi::xml_document doc;
        doc.load_buffer(xml.constData(), std::size_t(xml.size()), options, pugi::encoding_utf8);
    });
    std::unique_ptr<data::Recordset> read;
    const double toRecordset = medianMs(runs, [&] { read = data::AdoXml::read(xml); });
    if (!read || read->recordCount() != rows) {
        std::fprintf(stderr, "reading the XML text failed\n");
        return 1;
    }
    std::printf("pugixml bare parse: %8.2f ms\n", bare);
    std::printf("XML to recordset:   %8.2f ms  (%.2f x the bare parse; limit 2.0, aim 1.5)\n", toRecordset,
                toRecordset / bare);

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

    std::printf("recordset memory:   %8.1f MB  (limit 64 MB)\n", double(read->memoryUsage()) / 1048576.0);
    return 0;
}
