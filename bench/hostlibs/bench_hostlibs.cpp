// Figures of the host libraries: node-ID look-ups in the selection list, progress reports of
// long work, parameter documents and the reading of server replies. Run: build/bin/bench_hostlibs
#include <QApplication>

#include <benchmark/benchmark.h>

#include "zkfa/replyparser.h"
#include "zkfa/waitform.h"
#include "zkfa/xmloperator.h"
#include "zklib/variantlist.h"

namespace {

void VariantListIndexOf(benchmark::State &state)
{
    const int n = int(state.range(0));
    TVariantList list;
    for (int i = 0; i < n; ++i)
        list.Add(data::Variant(i * 7));
    int probe = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.IndexOf(data::Variant((probe * 7919 % n) * 7)));
        ++probe;
    }
}
BENCHMARK(VariantListIndexOf)->Arg(1000)->Arg(50000);

void VariantListIndexOfArrays(benchmark::State &state)
{
    const int n = int(state.range(0));
    TVariantList list;
    for (int i = 0; i < n; ++i)
        list.Add(data::Variant::array({data::Variant(i % 5), data::Variant(i)}));
    int probe = 0;
    for (auto _ : state) {
        const int i = probe++ * 7919 % n;
        benchmark::DoNotOptimize(list.IndexOf(data::Variant::array({data::Variant(i % 5), data::Variant(i)})));
    }
}
BENCHMARK(VariantListIndexOfArrays)->Arg(50000);

// Building a selection of n node IDs and toggling one off and on again, as a click does.
void VariantListToggle(benchmark::State &state)
{
    const int n = int(state.range(0));
    TVariantList list;
    for (int i = 0; i < n; ++i)
        list.Add(data::Variant(i));
    int probe = 0;
    for (auto _ : state) {
        const data::Variant id(probe++ % n);
        const int at = list.IndexOf(id);
        list.Delete(at);
        list.Add(id);
    }
}
BENCHMARK(VariantListToggle)->Arg(50000);

void WaitFormProgressPerRow(benchmark::State &state)
{
    ShowWaitForm(QStringLiteral("导入中"));
    qint64 row = 0;
    for (auto _ : state)
        zkfa::waitFormProgress(row++ % 100000, 100000);
    CloseWaitForm();
}
BENCHMARK(WaitFormProgressPerRow);

void ParameterDocument(benchmark::State &state)
{
    for (auto _ : state) {
        TXMLOperator doc;
        doc.SetElement(QString(), QStringLiteral("bh"), data::Variant(12345));
        doc.SetElement(QString(), QStringLiteral("Verify"), data::Variant(1));
        doc.SetElement(QString(), QStringLiteral("Action"), data::Variant(QStringLiteral("Edit")));
        benchmark::DoNotOptimize(doc.XML());
    }
}
BENCHMARK(ParameterDocument);

// A reply with a rowset of about n bytes: the reader finds the start tag and hands the rowset on.
void ReplyWithRowset(benchmark::State &state)
{
    QByteArray rowset = "<xml><rs:data>";
    while (rowset.size() < state.range(0))
        rowset += "<z:row l_bh=\"12345\" vc_zqdm=\"000001\" vc_zqjc=\"货币基金A\"/>";
    rowset += "</rs:data></xml>";
    const QByteArray body = "<Reply result=\"1\" error=\"\">" + rowset + "</Reply>";
    for (auto _ : state)
        benchmark::DoNotOptimize(zkfa::wire::parseReply(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(ReplyWithRowset)->Arg(1 << 20)->Arg(32 << 20);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
