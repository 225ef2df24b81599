#include "app/BrowserForm.h"
#include "app/BrowserGrid.h"
#include "app/Main.h"
#include "app/UserDialogs.h"
#include "bench/BenchFiles.h"
#include "library/FlatGraphicUnit.h"
#include "library/LibWadFileUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteGraphicUnit.h"
#include "library/PaletteUnit.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <limits>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr int kTextures = 4000;

struct TBenchFile {
    fs::path Dir, Wad;
    std::size_t Size = 0;
    TBenchFile() {
        Dir = MakeTemporaryFolder("tamsel-browser-bench");
        Wad = Dir / "bench.wad";
        Size = MakeWad(Wad, kTextures);
        RegisterFlatGraphicFormats();
        RegisterMipMapGraphicFormats();
        RegisterPaletteGraphicFormats();
    }
    ~TBenchFile() {
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }
};

TBenchFile& File() {
    static TBenchFile file;
    return file;
}

// Nobody answers dialogs in a benchmark: the main window's note about a missing palette file is dropped.
class TSilentDialogs final : public TUserDialogs {
public:
    void ShowMessage(QWidget*, const QString&) override {}
    void ShowError(QWidget*, const QString&) override {}
    QMessageBox::StandardButton Ask(QWidget*, const QString&, const QString&, QMessageBox::Icon,
                                    QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        return QMessageBox::No;
    }
    bool InputQuery(QWidget*, const QString&, const QString&, QString&) override { return false; }
    bool AskFileName(QWidget*, const TFileNameRequest&, TFileNameAnswer&) override { return false; }
    int Exec(QDialog&) override { return 0; }
};

// The main window takes the progress texts, as in the program; it is made once.
TMainForm& Main() {
    static TSilentDialogs silent;
    static TMainForm* main = [] {
        SetUserDialogs(&silent);
        auto* m = new TMainForm();
        m->show();
        return m;
    }();
    return *main;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A browser of 1920 x 1080 on the bench file, with its first screen painted.
struct TOpenTimes {
    double Load = 0, Fill = 0, Paint = 0;
};

std::unique_ptr<TFormBrowser> OpenBrowser(TMy256Palette* Palette, TOpenTimes* Times = nullptr) {
    const auto t0 = std::chrono::steady_clock::now();
    auto lib = std::make_unique<TQuickWadFile>();
    lib->LoadFromFile(File().Wad.string());
    const auto t1 = std::chrono::steady_clock::now();
    auto browser = std::make_unique<TFormBrowser>();
    browser->setAttribute(Qt::WA_DeleteOnClose, false);
    browser->resize(1920, 1080);
    browser->SetPalette(Palette);
    std::unique_ptr<TLibFile> library = std::move(lib);
    browser->SetLibFile(library);
    const auto t2 = std::chrono::steady_clock::now();
    browser->show();
    // the window system's first expose paints the window
    QApplication::processEvents();
    browser->repaint();
    if (Times) {
        const auto t3 = std::chrono::steady_clock::now();
        Times->Load += Seconds(t1 - t0) * 1e3;
        Times->Fill += Seconds(t2 - t1) * 1e3;
        Times->Paint += Seconds(t3 - t2) * 1e3;
    }
    return browser;
}

// With kept:1 freed memory stays with the process and one untimed open goes first, as in the library
// benchmarks: handing out fresh pages costs this virtual machine so much, and so unevenly, that it would
// swamp the work itself. kept:0 is a process that gets its memory fresh.
class TKeepFreedMemory {
public:
    explicit TKeepFreedMemory(bool Keep) : FKeep(Keep) {
        if (!FKeep) return;
        ::mallopt(M_MMAP_MAX, 0);
        ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    }
    ~TKeepFreedMemory() {
        if (!FKeep) return;
        ::mallopt(M_MMAP_MAX, 65536);
        ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    }
    TKeepFreedMemory(const TKeepFreedMemory&) = delete;
    TKeepFreedMemory& operator=(const TKeepFreedMemory&) = delete;

private:
    bool FKeep;
};

// From loading the file to the first painted screen of thumbnails.
void BM_BrowserOpen(benchmark::State& state) {
    File();
    Main();
    TPaletteRef palette = TPaletteRef::Create();
    TKeepFreedMemory keep(state.range(0) == 1);
    if (state.range(0) == 1) OpenBrowser(palette.Get());
    TOpenTimes times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<TFormBrowser> browser = OpenBrowser(palette.Get(), &times);
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
        benchmark::DoNotOptimize(browser.get());
        if (browser->Grid()->ColCount() < 2 || !browser->Grid()->isVisible())
            state.SkipWithError("no grid shown");
    }
    state.counters["items"] = kTextures;
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = times.Load / n;
    state.counters["fill_ms"] = times.Fill / n;
    state.counters["paint_ms"] = times.Paint / n;
}
BENCHMARK(BM_BrowserOpen)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"kept"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);

// The progress texts of an open as the main window gets them when nothing holds them back: one per item.
void BM_BrowserBuildItemTexts(benchmark::State& state) {
    TMainForm& main = Main();
    for (auto _ : state) {
        for (int i = 1; i <= kTextures; ++i)
            main.ShowStatus("Build item " + QString::number(i));
    }
    state.counters["texts"] = kTextures;
}
BENCHMARK(BM_BrowserBuildItemTexts)->Unit(benchmark::kMillisecond)->Iterations(15);

// Painting a screen of thumbnails not drawn before (arg 0), and the same screen again (arg 1).
void BM_BrowserScroll(benchmark::State& state) {
    File();
    Main();
    TPaletteRef palette = TPaletteRef::Create();
    std::unique_ptr<TFormBrowser> browser = OpenBrowser(palette.Get());
    TBrowserGrid& grid = *browser->Grid();
    QScrollBar& bar = *grid.verticalScrollBar();
    const int page = std::max(bar.pageStep(), 1);
    int row = 0;
    const bool again = state.range(0) == 1;
    for (auto _ : state) {
        row += page;
        if (row > bar.maximum()) {
            row = 0;
            grid.ForgetThumbnails();
        }
        bar.setValue(row);
        if (again) grid.repaint();
        const auto start = std::chrono::steady_clock::now();
        grid.viewport()->repaint();
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
    }
    state.counters["cols"] = grid.ColCount();
    state.counters["cells"] = grid.ColCount() * ((grid.viewport()->height() + grid.DefaultRowHeight() - 1) /
                                                 grid.DefaultRowHeight());
}
BENCHMARK(BM_BrowserScroll)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"again"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

// Peak memory of the process after scrolling through all 4,000 thumbnails, against the file's size. Run it on
// its own (--benchmark_filter=BM_BrowserPeakMemory): the peak is the process's.
double PeakBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void BM_BrowserPeakMemory(benchmark::State& state) {
    File();
    Main();
    TPaletteRef palette = TPaletteRef::Create();
    state.counters["before_MB"] = PeakBytes() / 1e6;
    for (auto _ : state) {
        std::unique_ptr<TFormBrowser> browser = OpenBrowser(palette.Get());
        state.counters["opened_MB"] = PeakBytes() / 1e6;
        TBrowserGrid& grid = *browser->Grid();
        QScrollBar& bar = *grid.verticalScrollBar();
        for (int row = 0; row <= bar.maximum(); row += std::max(bar.pageStep(), 1)) {
            bar.setValue(row);
            grid.viewport()->repaint();
        }
        bar.setValue(bar.maximum());
        grid.viewport()->repaint();
        state.counters["thumbnails"] = static_cast<double>(grid.ThumbnailCount());
    }
    const double peak = PeakBytes();
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["file_MB"] = static_cast<double>(File().Size) / 1e6;
    state.counters["peak_per_file"] = peak / static_cast<double>(File().Size);
}
BENCHMARK(BM_BrowserPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
