// The record table under hash flooding: 80,000 block names of 16 bytes (a 2.1 MB log) that
// all collide under a fixed, unseeded multiplicative hash, the kind the table used before its
// hash was seeded per process, against 80,000 ordinary distinct names of the same length.
// Both must decide in about the same time.
//
// Usage: flood_bench [benchmark options]   or   flood_bench --write-log FILE (the crafted log)

#include "core/log_data.h"
#include "core/verdict.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

constexpr int NAMES = 80'000;
constexpr uint64_t K = 0xff51afd7ed558ccdULL;

uint64_t mix(uint64_t h) {
    h *= K;
    return h ^ (h >> 32);
}

bool printable(uint64_t word) {
    for (int i = 0; i < 8; ++i) {
        const auto c = uchar(word >> (8 * i));
        if (c < 0x20 || c > 0x7e || c == '|')
            return false;
    }
    return true;
}

QByteArray log_of(const std::vector<std::pair<uint64_t, uint64_t>>& names) {
    QByteArray log;
    for (const auto& [first, second] : names) {
        char name[16];
        std::memcpy(name, &first, 8);
        std::memcpy(name + 8, &second, 8);
        log += "{@BLOCK|" + QByteArray(name, 16) + "|\n";
    }
    return log;
}

// The first word counts up through printable bytes; the second is chosen so that the state
// after both words is the same for every name, which makes the whole hash the same. Only one
// first word in about 3,000 gives a printable second word.
QByteArray crafted_log() {
    const uint64_t start = 0x9E3779B97F4A7C15ULL ^ 16; // the hash's state for 16 bytes
    const uint64_t meet = 0x4242424242424242ULL;
    std::vector<std::pair<uint64_t, uint64_t>> names;
    for (uint64_t n = 0; names.size() < NAMES; ++n) {
        uint64_t first = 0;
        for (int i = 0, rest = int(n); i < 8; ++i, rest /= 93)
            first |= uint64_t(0x21 + rest % 93 + (rest % 93 >= '|' - 0x21)) << (8 * i);
        const uint64_t second = mix(start ^ first) ^ meet;
        if (printable(second))
            names.push_back({first, second});
    }
    return log_of(names);
}

QByteArray ordinary_log() {
    QByteArray log;
    for (int i = 0; i < NAMES; ++i)
        log += "{@BLOCK|" + QByteArray::number(i).rightJustified(16, 'N') + "|\n";
    return log;
}

void BM_records(benchmark::State& state) {
    const QByteArray log = state.range(0) ? crafted_log() : ordinary_log();
    for (auto _ : state)
        benchmark::DoNotOptimize(brivalo::extract_records_from_utf8(log));
    state.SetLabel(state.range(0) ? "crafted names" : "ordinary names");
    state.SetBytesProcessed(int64_t(state.iterations()) * log.size());
}
BENCHMARK(BM_records)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-log") == 0) {
        QFile file(QFile::decodeName(argv[2]));
        const QByteArray log = crafted_log();
        return file.open(QIODevice::WriteOnly) && file.write(log) == log.size() ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
