// Prints what the launcher's image pack costs: verifying and indexing it at window creation,
// and decoding pictures from it (a language switch decodes nine buttons).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>

#include "tavrune/pack/png_pack.h"
#include "tavrune/resources/launcher_resources.h"

namespace {

// Reads the whole file named by kImagePack into memory.
QByteArray LauncherPack() {
    QFile file(QString::fromUtf8(tavrune::resources::kImagePack));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A view over the array's bytes with no copy; it is valid only while `data` lives and is not
// modified.
std::span<const std::uint8_t> Bytes(const QByteArray& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.constData()),
            static_cast<std::size_t>(data.size())};
}

// The same bytes are verified and indexed on every iteration into one reused pack object.
void BM_LoadLauncherPack(benchmark::State& state) {
    const QByteArray data = LauncherPack();
    tavrune::TPngPack pack;
    for (auto _ : state) {
        pack.LoadFromBytes(Bytes(data));
        benchmark::DoNotOptimize(pack.Entries().data());
    }
    // Reports throughput as pack bytes per second.
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_LoadLauncherPack)->Unit(benchmark::kMillisecond);

// Decodes the same picture on every iteration into one reused QImage.
void BM_DecodeBackground(benchmark::State& state) {
    tavrune::TPngPack pack;
    pack.LoadFromResource("1");
    QImage image;
    for (auto _ : state) {
        pack.GetImage(-1, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DecodeBackground)->Unit(benchmark::kMillisecond);

void BM_DecodeLanguageButtons(benchmark::State& state) {
    tavrune::TPngPack pack;
    pack.LoadFromResource("1");
    QImage image;
    for (auto _ : state) {
        // Ids 150 to 158 inclusive are nine pictures, the nine buttons a language switch decodes.
        for (int id = 150; id <= 158; ++id) pack.GetImage(id, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DecodeLanguageButtons)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QGuiApplication is built, so the bench runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
