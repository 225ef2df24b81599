// Reading and writing the launcher's files with one very long line: the time must grow with the file's size
// alone. Run with --benchmark_repetitions=5 for medians; the complexity fit reports the growth.

#include "LauncherFormats.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ostrel;

// Five lines of the first slot with the chosen one replaced by size letters 'a', then kSlotCount -
// 1 unchanged slots of five lines each, every line ended by CRLF; with field 1 and size 1 << 20
// only the description line is 1 MiB long.
QByteArray ServerFileWithLongLine(qsizetype size, int field) {
    QByteArray lines[5] = {"host", "description", "ctf", "26000", " 1"};
    lines[field] = QByteArray(size, 'a');
    QByteArray data;
    for (const QByteArray& line : lines)
        data += line + "\r\n";
    for (int i = 1; i < kSlotCount; ++i)
        data += "-Empty-\r\n-Desc-\r\n-CMod-\r\n26000\r\n 0\r\n";
    return data;
}

void ReadServerFile(benchmark::State& state) {
    // Field 1 is the description line; the script benchmark below lengthens field 0, the host
    // line, instead.
    const QByteArray data = ServerFileWithLongLine(state.range(0), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseServerFile(data));
    state.SetComplexityN(state.range(0));
    // Counts the whole file per iteration, so the short empty slots are included in the rate.
    state.SetBytesProcessed(state.iterations() * data.size());
}

void WriteServerFile(benchmark::State& state) {
    const ServerArray servers = ParseServerFile(ServerFileWithLongLine(state.range(0), 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(ServerFileText(servers));
    state.SetComplexityN(state.range(0));
}

void WriteServerScript(benchmark::State& state) {
    const ServerArray servers = ParseServerFile(ServerFileWithLongLine(state.range(0), 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ServerScriptText(servers, "\\", 0));
    state.SetComplexityN(state.range(0));
}

void RewriteConfigFile(benchmark::State& state) {
    // Only the quoted name grows; the fixed values keep the rest of the work the same at every
    // size.
    const QByteArray config = "_cl_name \"" + QByteArray(state.range(0), 'n') + "\"\nbind x y\n";
    const ConfigValues values{"ATZ", "ATH", "ATZ", "ATDT", "57600", "Player", "4", "COM1"};
    for (auto _ : state)
        benchmark::DoNotOptimize(RewriteConfig(config, values));
    state.SetComplexityN(state.range(0));
}

void ReadSettingsFile(benchmark::State& state) {
    // The run of 'd' fills one quoted item, followed by an item written as a quote, a backslash
    // and a quote before the CRLF.
    const QByteArray settings = "\"4.0\"\r\n0,0,\"8\",\"" + QByteArray(state.range(0), 'd') + "\",\"\\\"\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckSettings(settings, QuotedListItems(settings)));
    state.SetComplexityN(state.range(0));
}

// With a multiplier of 4 these bounds give four sizes, 2^20, 2^22, 2^24 and 2^26 bytes, which
// Complexity() fits to find the growth.
constexpr int64_t kSmallest = 1 << 20;
constexpr int64_t kLargest = 1 << 26;

BENCHMARK(ReadServerFile)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(WriteServerFile)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(WriteServerScript)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(RewriteConfigFile)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(ReadSettingsFile)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

// Supplies main, which parses flags such as --benchmark_repetitions.
BENCHMARK_MAIN();
