// Loading and saving config.json as its number of members grows: both must stay linear.

#include "config/config_store.h"
#include "config/locations.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A record in the saved form with `members` members beside the digest and the name.
QByteArray record_with_members(int64_t members) {
    QByteArray text =
        "{\n  \"password_hash\": \"" + QByteArray(64, 'a') + "\",\n  \"engineer_name\": \"Kim\"";
    for (int64_t i = 0; i < members; ++i)
        text += ",\n  \"member_" + QByteArray::number(i) + "\": " + QByteArray::number(i);
    return text + "\n}";
}

void write_config(const QByteArray& text) {
    QFile file(brivalo::config_path());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        std::abort();
}

void BM_load_config(benchmark::State& state) {
    write_config(record_with_members(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(brivalo::load_config());
}
BENCHMARK(BM_load_config)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_save_config(benchmark::State& state) {
    write_config(record_with_members(state.range(0)));
    const brivalo::ConfigRecord record = brivalo::load_config();
    for (auto _ : state)
        brivalo::save_config(record);
}
BENCHMARK(BM_save_config)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // app_root(), where a legacy file would lie
    QTemporaryDir appdata;
    qputenv("APPDATA", QFile::encodeName(appdata.path()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
