// bench_manifest [ENTRIES] [ROUNDS]: reads a generated manifest of ENTRIES entries (default
// 100,000) ROUNDS times (default 5) with ParseManifest, and parses the same bytes with
// pugixml alone, printing the best round of each in entries per second.

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tavrune/manifest.h"
#include "tavrune/ui_sink.h"

namespace {

using namespace tavrune;

// ShowMessage aborts, so any message raised while parsing ends the bench instead of timing a
// failure path, while errors are ignored.
class NullSink : public UiSink {
public:
    void ApplyDisplay(const DisplayUpdate&) override {}
    void ApplyButtons(bool) override {}
    void SetStatusIndex(int) override {}
    void SetLabelsVisible(bool) override {}
    void SetTaskbarState(TaskbarState) override {}
    std::int64_t TotalBarMaximum() override { return 100; }
    void ShowMessage(const UiText&, const UiText&, MessageIcon) override { std::abort(); }
    void ShowError(const std::string&) override {}
    void Close() override {}
    void EndProcess(int) override {}
    void RequestQuit() override {}
    void PostCheckerIndex(std::int64_t) override {}
    void ShowCheckerIndex(std::int64_t) override {}
};

// A manifest in the publisher's format: nested folders, mixed-case names, some flags.
std::string MakeManifest(int entries) {
    // The root element wraps one self-closing element per entry.
    std::string text = "<files>\n";
    char line[256];
    for (int i = 0; i < entries; ++i) {
        // For i = 100: "critical" (100 % 50 is 0), Maps26 (100 % 37), Region_00100, size 1100, and
        // once="once" because 100 % 10 is 0. The hash is 32 hex digits from four products of i in
        // wrapping unsigned arithmetic, and the timestamp is a fixed prefix followed by i as 7 hex
        // digits.
        std::snprintf(line, sizeof(line),
                      "<%s path=\"Data\\Maps%02d\\Region_%05d.dat\" size=\"%d\" "
                      "hash=\"%08x%08x%08x%08x\" timestamp=\"41d9c4b1a%07x\"%s />\n",
                      i % 50 == 0 ? "critical" : "normal", i % 37, i, 1000 + i, i * 2654435761u,
                      i * 40503u, i ^ 0x5bd1e995u, i * 97u, i, i % 10 == 0 ? " once=\"once\"" : "");
        text += line;
    }
    return text + "</files>\n";
}

// Runs body `rounds` times and returns the fastest round; with zero rounds it returns the 1e30
// start value.
template <typename Body>
double BestSeconds(int rounds, Body body) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which yields an empty manifest.
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string manifest = MakeManifest(entries);
    NullSink sink;

    std::size_t read = 0;
    // A fresh FileSet and File each round, so every round parses into empty containers; `read`
    // keeps the last round's count.
    const double engine = BestSeconds(rounds, [&] {
        FileSet files;
        File self;
        if (!ParseManifest(manifest, files, self, sink)) std::abort();
        read = files.size();
    });
    // The baseline only builds pugixml's document tree, with no walk over it.
    const double bare = BestSeconds(rounds, [&] {
        pugi::xml_document document;
        if (!document.load_buffer(manifest.data(), manifest.size())) std::abort();
    });

    std::printf("manifest: %d entries, %.1f MB, best of %d rounds\n", entries,
                manifest.size() / 1e6, rounds);
    std::printf("  ParseManifest      %8.1f ms  %12.0f entries/s  (%zu records)\n", engine * 1e3,
                entries / engine, read);
    std::printf("  pugixml bare parse %8.1f ms  %12.0f entries/s\n", bare * 1e3, entries / bare);
    // Above 1 means ParseManifest is slower: 30 ms against 10 ms prints 3.00x.
    std::printf("  ratio              %8.2fx\n", engine / bare);
    return 0;
}
