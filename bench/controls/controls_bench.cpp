// Run: QT_QPA_PLATFORM=offscreen controls_bench
// Figures: one composed frame of the window's file bar (661 x 18 with a peak), a setter on a
// shown bar (composition plus the synchronous repaint), one animation tick of a cut button,
// and cutting a 30-frame strip for a 200 x 47 button.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <cstdint>

#include "controls/alprogressbar.h"
#include "controls/imgbtn.h"

namespace {

using tavrune::TALProgressBar;
using tavrune::TImgBtn;

// Format_ARGB32 keeps every pixel as one 32-bit QRgb, so the filled picture is uniform, straight
// alpha, with no per-pixel work after the fill.
QImage Filled(int width, int height, QColor colour) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

// The background and the bar picture match the 661 x 18 frame exactly, and the peak is a
// 15-pixel-wide overlay whose alpha of 160 makes it partly transparent, so composing it needs
// blending.
void SkinFileBar(TALProgressBar& bar) {
    bar.SetBackground(Filled(661, 18, QColor(30, 30, 40)));
    bar.SetBar(Filled(661, 18, QColor(220, 160, 40)));
    bar.SetPeak(Filled(15, 18, QColor(255, 255, 200, 160)));
    bar.SetPeakX(-1);
}

// Measures composition alone, because the bar is never shown and the frame is produced by calling
// Paint directly.
void BM_ComposeFileBarFrame(benchmark::State& state) {
    TALProgressBar bar;
    SkinFileBar(bar);
    std::int64_t position = 0;
    for (auto _ : state) {
        // The value cycles through 0..99, so two consecutive calls never pass the same position.
        bar.SetPosition(position++ % 100);  // hidden: stores only
        benchmark::DoNotOptimize(bar.Paint().constBits());
    }
}
// Registers the function with Google Benchmark so that main's RunSpecifiedBenchmarks picks it up.
BENCHMARK(BM_ComposeFileBarFrame);

void BM_SetPositionOnShownBar(benchmark::State& state) {
    QWidget window;
    window.resize(700, 40);
    // The window is the Qt parent, so it deletes the bar when it goes out of scope at the end of
    // the function.
    auto* bar = new TALProgressBar(&window);
    SkinFileBar(*bar);
    window.show();
    // A window that never becomes exposed would make the loop time setters with nothing to paint,
    // so the run is reported as skipped.
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("window not exposed");
        return;
    }
    std::int64_t position = 0;
    for (auto _ : state) {
        bar->SetPosition(position++ % 100);
    }
}
BENCHMARK(BM_SetPositionOnShownBar);

// Builds one tall picture with `frames` frames stacked vertically, each `height` rows high, so a
// 200 x 47 strip of 30 frames is 200 x 1410.
QImage Strip(int width, int height, int frames) {
    QImage strip(width, height * frames, QImage::Format_ARGB32);
    for (int y = 0; y < strip.height(); ++y) {
        // The cast is valid because each ARGB32 scanline is an array of `width` QRgb values.
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // qRgba keeps only the low 8 bits of each channel, so x = 3, y = 5 gives (3, 5, 6,
            // 255), and rows past 255 wrap; every frame therefore holds different, fully opaque
            // pixels.
            line[x] = qRgba(x, y, x ^ y, 255);
        }
    }
    return strip;
}

void BM_AnimationTick(benchmark::State& state) {
    TImgBtn button;
    button.resize(200, 47);
    button.SetFramesCount(30);
    button.SetUpPict(Strip(200, 47, 30));
    // The first tick runs before timing starts, so the loop measures only ticks that follow an
    // earlier one.
    button.OnTimer();
    for (auto _ : state) {
        button.OnTimer();
    }
}
BENCHMARK(BM_AnimationTick);

void BM_CutThirtyFrameStrip(benchmark::State& state) {
    TImgBtn button;
    button.resize(200, 47);
    button.SetFramesCount(30);
    // The strip is built once outside the loop, so only the cutting in SetUpPict is timed.
    const QImage strip = Strip(200, 47, 30);
    for (auto _ : state) {
        button.SetUpPict(strip);
    }
    // Counting 30 items per iteration makes the reported rate frames per second rather than strips
    // per second.
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_CutThirtyFrameStrip);

}  // namespace

int main(int argc, char** argv) {
    // The QApplication must exist before any widget is constructed, and it takes its own options
    // out of argc and argv before Google Benchmark parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
