#pragma once
// The two ways the headless front end shows an update run.

#include <cstdio>
#include <string>

#include "headless_sink.h"

namespace tavrune::cli {

// One JSON object per line on `out`, one for each operation of the sink as it happens.
class JsonOutput : public HeadlessOutput {
public:
    explicit JsonOutput(std::FILE* out) : out_(out) {}
    void Display(const ResolvedDisplay& update, const ViewState& view) override;
    void StatusIndex(int index) override;
    void Buttons(bool enabled) override;
    void Labels(bool visible, const ViewState& view) override;
    void Taskbar(TaskbarState state) override;
    void Message(const std::string& caption, const std::string& text, MessageIcon icon) override;
    void Error(const std::string& text) override;
    void Close() override;
    void Quit() override;
    void CheckerIndex(std::int64_t index, const ViewState& view) override;
    void Exit(int code) override;

private:
    std::FILE* out_;
};

// A status line with a progress bar, size and speed, redrawn in place on a terminal; plain
// lines (one per status) when `out` is not a terminal.
class TerminalOutput : public HeadlessOutput {
public:
    TerminalOutput(std::FILE* out, bool interactive) : out_(out), interactive_(interactive) {}
    void Display(const ResolvedDisplay& update, const ViewState& view) override;
    void Labels(bool visible, const ViewState& view) override;
    void Message(const std::string& caption, const std::string& text, MessageIcon icon) override;
    void Error(const std::string& text) override;
    void CheckerIndex(std::int64_t index, const ViewState& view) override;
    void Exit(int code) override;

private:
    void Redraw(const ViewState& view, bool force);
    void ClearLine();

    std::FILE* out_;
    bool interactive_;
    bool lineShown_ = false;
    std::string lastStatus_;
    long long lastDrawMs_ = 0;
    ViewState lastView_;
};

// The bar and texts of one line: "Downloading a.dat [#####-----]  45%  12 MB of ... 850 KB/s".
std::string ProgressLine(const ViewState& view, int width);

}  // namespace tavrune::cli
