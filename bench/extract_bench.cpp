// Extraction throughput on a generated log with block records, limit records and many
// measurement lines, CR LF line ends.

#include "core/log_data.h"
#include "core/verdict.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QRandomGenerator>

namespace {

QByteArray make_log(qsizetype bytes) {
    QRandomGenerator random(1);
    QByteArray log;
    log.reserve(bytes + 4096);
    for (int block = 0; log.size() < bytes; ++block) {
        log += "{@BLOCK|STEP_" + QByteArray::number(block % 5000) + "_VBAT|" +
               QByteArray::number(block) + "|PASS}\r\n";
        log += "  {@LIM2|" + QByteArray::number(random.bounded(500) / 100.0) + "|5.5}}\r\n";
        for (int step = 0; step < 30; ++step) {
            if (step % 2)
                log += "{@A-DAT|" + QByteArray::number(step) + "|3.30125|0.00012|V|PASS}\r\n";
            else
                log += "    Step " + QByteArray::number(step) + ": channel " +
                       QByteArray::number(random.bounded(64)) + " measured 3.30125 V at 25.1 C\r\n";
        }
    }
    return log;
}

void BM_extract(benchmark::State& state) {
    const QByteArray log = make_log(state.range(0) << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(brivalo::extract_data_from_utf8(log));
    state.SetBytesProcessed(int64_t(state.iterations()) * log.size());
}
BENCHMARK(BM_extract)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// The records alone, as the verdict reads them: no decoding.
void BM_extract_records(benchmark::State& state) {
    const QByteArray log = make_log(state.range(0) << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(brivalo::extract_records_from_utf8(log));
    state.SetBytesProcessed(int64_t(state.iterations()) * log.size());
}
BENCHMARK(BM_extract_records)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_compare_records(benchmark::State& state) {
    const QByteArray log = make_log(16 << 20);
    const brivalo::LogRecords golden = brivalo::extract_records_from_utf8(log);
    const brivalo::LogRecords target = brivalo::extract_records_from_utf8(log);
    for (auto _ : state)
        benchmark::DoNotOptimize(brivalo::compare(golden, target));
}
BENCHMARK(BM_compare_records)->Unit(benchmark::kMillisecond);

void BM_compare(benchmark::State& state) {
    const brivalo::LogData data = brivalo::extract_data_from_utf8(make_log(16 << 20));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            brivalo::compare(data.blocks, data.limits, data.blocks, data.limits));
}
BENCHMARK(BM_compare)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
