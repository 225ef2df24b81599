// Reading corvale.cfg at start when the file is large: its 27 keys stand at the end of 10 MB of other lines.
#include "Config.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kFileSize = 10 * 1024 * 1024;

// A folder of its own holding a corvale.cfg of about Size bytes: lines that are no key, then the 27 pairs.
class LargeConfig {
public:
    explicit LargeConfig(std::size_t Size) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvale-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        FDir = tmpl;
        Settings s(1);
        s.Maps[0] = DefaultMapSettings();
        s.UtilDir = "/q/tools";
        s.OutputDir = "/q/out";
        s.RedirectFile = "corvale.log";
        const std::string keys = ConfigText(s, 0);
        std::string text;
        text.reserve(Size + keys.size());
        for (std::size_t n = 0; text.size() + keys.size() < Size; ++n)
            text += "; a line that names no key, number " + std::to_string(n) + " of many\r\n";
        text += keys;
        std::ofstream(Path(), std::ios::binary) << text;
        FBytes = text.size();
    }
    ~LargeConfig() {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    LargeConfig(const LargeConfig&) = delete;
    LargeConfig& operator=(const LargeConfig&) = delete;

    std::string Path() const { return (FDir / "corvale.cfg").string(); }
    std::size_t Bytes() const { return FBytes; }

private:
    std::filesystem::path FDir;
    std::size_t FBytes = 0;
};

// Every setting read at start, as before the menu shows its values.
void BM_LoadLargeConfig(benchmark::State& State) {
    const LargeConfig file(kFileSize);
    const ConfigFile cfg(file.Path());
    for (auto _ : State) {
        Settings s(1);
        const ConfigGaps gaps = cfg.Load(s, 0);
        if (!gaps.Empty()) State.SkipWithError("keys were missing");
        benchmark::DoNotOptimize(s.Maps[0].c1);
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(file.Bytes()));
}
BENCHMARK(BM_LoadLargeConfig)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
