#include "app/EditorForm.h"
#include "library/FlatGraphicUnit.h"
#include "library/MipMapGraphicUnit.h"
#include "library/PaletteUnit.h"
#include "platform/Streams.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A 512 x 512 mip texture record whose neighbouring pixels differ.
std::unique_ptr<TMipMapGraphic> BenchTexture() {
    constexpr std::int32_t size = 512;
    std::vector<std::uint8_t> bytes(16, 0);
    auto put = [&bytes](std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    };
    put(size);
    put(size);
    std::int32_t offset = 40;
    for (int level = 0; level < 4; ++level) {
        put(offset);
        offset += (size >> level) * (size >> level);
    }
    for (int level = 0; level < 4; ++level)
        for (int y = 0; y < (size >> level); ++y)
            for (int x = 0; x < (size >> level); ++x)
                bytes.push_back(static_cast<std::uint8_t>(x * 3 + y * 17 + level));
    auto mip = std::make_unique<TMipMapGraphic>();
    TMemoryStream stream(bytes);
    mip->LoadFromStream(stream);
    return mip;
}

// One screen of the zoom-8 view of a 512 x 512 mip texture (a box of more than 4096 x 4096 pixels),
// painted at a new scroll position each time, as when the user drags the scroll bars.
void BM_EditorScrollZoom8(benchmark::State& State) {
    RegisterFlatGraphicFormats();
    RegisterMipMapGraphicFormats();
    auto* editor = new TfEditorForm(nullptr);
    TPaletteRef palette = TPaletteRef::Create();
    editor->SetPalette(palette.Get());
    editor->SetMyGraphic(BenchTexture());
    editor->SetZoomRate(8);
    const QSize box = editor->PaintBox->size();
    const QSize screen(1920, 1080);
    QImage target(screen, QImage::Format_RGB32);
    int step = 0;
    for (auto _ : State) {
        const int x = (step * 613) % std::max(1, box.width() - screen.width());
        const int y = (step * 389) % std::max(1, box.height() - screen.height());
        ++step;
        const QRect clip(QPoint(x, y), screen);
        QPainter painter(&target);
        painter.setWindow(clip); // box coordinates, one to one
        editor->PaintBox->PaintRegion(painter, clip);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    State.counters["box_w"] = box.width();
    State.counters["box_h"] = box.height();
    delete editor;
}
BENCHMARK(BM_EditorScrollZoom8)->Unit(benchmark::kMillisecond)->Repetitions(10);

} // namespace
