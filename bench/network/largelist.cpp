#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

#include <malloc.h>

#include <pugixml.hpp>

#include "rawhttp.h"
#include "sections.h"
#include "serverprocess.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/httptransport.h"
#include "zkfa/replyparser.h"

namespace bench {

namespace {

const char *const kAllBooks = R"(<Param Verify="1" ztbh="1,2,3,4,5" sclb="3"/>)";

struct Interleaved
{
    double baseline = 0, measured = 0, lowRatio = 0, highRatio = 0;
};

// Both once to warm up, then the rounds, the order swapped each round.
Interleaved interleave(int rounds, const std::function<void()> &baseline, const std::function<void()> &measured)
{
    baseline();
    measured();
    std::vector<double> a, b, ratios;
    for (int i = 0; i < rounds; ++i) {
        double ta = 0, tb = 0;
        for (int k = 0; k < 2; ++k) {
            const bool first = (k == 0) == (i % 2 == 0);
            const auto start = Clock::now();
            (first ? baseline : measured)();
            (first ? ta : tb) = msSince(start);
        }
        a.push_back(ta);
        b.push_back(tb);
        ratios.push_back(tb / ta);
    }
    std::sort(ratios.begin(), ratios.end());
    return {median(a), median(b), ratios.front(), ratios.back()};
}

} // namespace

// The host's side of a large list: from the reply's bytes as the transport receives them to the
// recordset (the reply read, the rowset handed on, the recordset read), against pugixml's bare
// parse of the rowset; then the same list over HTTP as a user waits for it, against the raw
// client's fetch and the bare parse. The allocator keeps what is freed, for both sides.
bool replyToRecordset(const ServerProcess &server, int rounds)
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    RawHttp raw("127.0.0.1", server.port());
    const std::string auth = rawLogin(raw);
    std::string body;
    if (auth.empty() || raw.post("/call/Divrin_List", auth, kAllBooks, &body) != 200) {
        std::fprintf(stderr, "the large list failed\n");
        return false;
    }
    const std::size_t from = body.find("<xml"), to = body.rfind("</Reply>");
    if (from == std::string::npos || to == std::string::npos || to < from) {
        std::fprintf(stderr, "the large list has no rowset\n");
        return false;
    }
    const std::string rowset = body.substr(from, to - from);
    const unsigned options = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_wconv_attribute;
    auto bareParse = [&] {
        pugi::xml_document doc;
        doc.load_buffer(rowset.data(), rowset.size(), options, pugi::encoding_utf8);
    };

    const QByteArray received = QByteArray::fromStdString(body);
    int rows = -1;
    std::shared_ptr<data::Recordset> recordset;
    auto wholeWay = [&] {
        recordset.reset();
        QByteArray bytes(received.constData(), received.size());   // the transport's own buffer
        const auto start = Clock::now();
        const auto reply = zkfa::wire::parseReply(std::move(bytes));
        const data::Variant data = data::Variant::fromUtf8(reply ? reply->data : QByteArray());
        recordset = XmlToRecordSet(data);
        rows = recordset ? recordset->recordCount() : -1;
        return msSince(start);
    };
    // The copy of the received bytes stands outside the timing: the transport receives into
    // the buffer the reply is read from.
    std::vector<double> own;
    auto measured = [&] { own.push_back(wholeWay()); };
    const Interleaved client = interleave(rounds, bareParse, measured);
    own.erase(own.begin());   // the warm-up
    const double ownMedian = median(own);
    const double ratio = ownMedian / client.baseline;
    std::printf("reply to recordset, %d rows (%.1f MB), %d rounds interleaved, warm allocator: %.1f ms against "
                "pugixml's bare parse %.1f ms: %.2fx (goal <= 2x: %s)\n",
                rows, body.size() / 1e6, rounds, ownMedian, client.baseline, ratio, ratio <= 2 ? "met" : "NOT met");

    zkfa::HttpTransport transport(server.url());
    QString error;
    if (!transport.login(1, QStringLiteral("1"), &error)) {
        std::fprintf(stderr, "transport login failed: %s\n", error.toUtf8().constData());
        return false;
    }
    std::string fetched;
    auto rawFetchAndParse = [&] {
        raw.post("/call/Divrin_List", auth, kAllBooks, &fetched);
        const std::size_t b = fetched.find("<xml"), e = fetched.rfind("</Reply>");
        pugi::xml_document doc;
        doc.load_buffer(fetched.data() + b, e - b, options, pugi::encoding_utf8);
    };
    int listed = -1;
    auto throughTransport = [&] {
        recordset.reset();
        const zkfa::CallReply reply = transport.call(QStringLiteral("Divrin_List"), QString::fromLatin1(kAllBooks));
        recordset = XmlToRecordSet(data::Variant::fromUtf8(reply.data));
        listed = recordset ? recordset->recordCount() : -1;
    };
    const Interleaved network = interleave(std::max(3, rounds / 2), rawFetchAndParse, throughTransport);
    std::printf("the same list over HTTP: HttpTransport and XmlToRecordSet %.0f ms against the raw client's fetch "
                "and the bare parse %.0f ms: %.2fx (rounds %.2f-%.2fx)\n",
                network.measured, network.baseline, network.measured / network.baseline, network.lowRatio,
                network.highRatio);
    transport.logout();
    return rows == listed && rows > 0;
}

} // namespace bench
