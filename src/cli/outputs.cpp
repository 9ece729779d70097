/*
 * Provides two HeadlessOutput implementations. JsonOutput writes one flushed JSON object per event
 * line. TerminalOutput either keeps a single rewritten progress line on a terminal or prints each
 * new status on its own line. ProgressLine turns a ViewState into status text, a 20-column bar, a
 * percentage, size and speed, fitted to the terminal width. TerminalOutput keeps the last view,
 * the last status, the last draw time and whether a line is shown across calls, so throttled
 * updates and Exit can still show the latest state.
 */
#include "outputs.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

namespace tavrune::cli {
namespace {

using json = nlohmann::ordered_json;

void Emit(std::FILE* out, const json& event) {
    // Produces a single line with no indentation and with non-ASCII text kept as UTF-8. Invalid
    // UTF-8 is replaced rather than thrown on. The flush after each line lets a reader on a pipe
    // see every event at once.
    const std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace);
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

const char* IconName(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error: return "error";
        case MessageIcon::Warning: return "warning";
        case MessageIcon::Information: return "info";
        case MessageIcon::None: break;
    }
    return "none";
}

long long NowMs() {
    using namespace std::chrono;
    // A steady clock keeps the redraw throttle unaffected by changes to the wall clock.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int TerminalWidth(std::FILE* out) {
    winsize size{};
    // Falls back to 80 columns when the ioctl fails, for instance on a pipe, or when the terminal
    // reports zero columns.
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Cuts a UTF-8 text to at most `columns` characters (one column per character).
std::string Fit(const std::string& text, std::size_t columns) {
    // Counts only UTF-8 lead bytes and cuts just before the lead byte of character number
    // columns+1. For "héllo" with 2 columns, 'l' at byte 3 is the third character, so "hé" (3
    // bytes) is returned. Zero columns gives an empty string.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == columns) {
            return text.substr(0, i);
        }
    }
    return text;
}

}  // namespace

void JsonOutput::Display(const ResolvedDisplay& update, const ViewState&) {
    // ordered_json keeps "event" as the first key. Only the slots this update carries are added.
    json event = {{"event", "display"}};
    if (update.filePosition) event["file_position"] = *update.filePosition;
    if (update.fileMax) event["file_max"] = *update.fileMax;
    if (update.totalPosition) event["total_position"] = *update.totalPosition;
    if (update.totalMax) event["total_max"] = *update.totalMax;
    if (update.status) event["status"] = *update.status;
    if (update.size) event["size"] = *update.size;
    if (update.speed) event["speed"] = *update.speed;
    Emit(out_, event);
}

void JsonOutput::StatusIndex(int index) { Emit(out_, {{"event", "status_index"}, {"index", index}}); }
void JsonOutput::Buttons(bool enabled) { Emit(out_, {{"event", "buttons"}, {"enabled", enabled}}); }
void JsonOutput::Labels(bool visible, const ViewState&) {
    Emit(out_, {{"event", "labels"}, {"visible", visible}});
}
void JsonOutput::Taskbar(TaskbarState state) {
    // Every state other than Normal is reported as "none".
    Emit(out_, {{"event", "taskbar"}, {"state", state == TaskbarState::Normal ? "normal" : "none"}});
}
void JsonOutput::Message(const std::string& caption, const std::string& text, MessageIcon icon) {
    Emit(out_, {{"event", "message"}, {"caption", caption}, {"text", text}, {"icon", IconName(icon)}});
}
void JsonOutput::Error(const std::string& text) { Emit(out_, {{"event", "error"}, {"text", text}}); }
void JsonOutput::Close() { Emit(out_, {{"event", "close"}}); }
void JsonOutput::Quit() { Emit(out_, {{"event", "quit"}}); }
void JsonOutput::CheckerIndex(std::int64_t index, const ViewState&) {
    Emit(out_, {{"event", "checker_index"}, {"index", index}});
}
void JsonOutput::Exit(int code) { Emit(out_, {{"event", "exit"}, {"code", code}}); }

std::string ProgressLine(const ViewState& view, int width) {
    // The share is clamped to 0..1 and is 0 when the maximum is not positive. With 37 of 100, the
    // text is " 37%" and the bar has 7 '#' and 13 '-'.
    const double share =
        view.totalMax > 0
            ? std::clamp(static_cast<double>(view.totalPosition) / static_cast<double>(view.totalMax), 0.0, 1.0)
            : 0.0;
    std::string tail;
    char percent[8];
    std::snprintf(percent, sizeof(percent), "%3d%%", static_cast<int>(share * 100));
    tail += percent;
    if (view.labelsVisible && !view.size.empty()) tail += "  " + view.size;
    if (view.labelsVisible && !view.speed.empty()) tail += "  " + view.speed;

    const int barWidth = 20;
    std::string bar = "[";
    const int filled = static_cast<int>(share * barWidth);
    bar.append(filled, '#');
    bar.append(barWidth - filled, '-');
    bar += "] ";

    // The status gets what is left after the bar (23 characters), the tail, the joining space and
    // one spare column, but never less than 10. Width 80 with the tail " 37%" leaves 80-1-27-1 =
    // 51.
    const int room = std::max(10, width - 1 - static_cast<int>(bar.size() + tail.size()) - 1);
    return Fit(view.status, room) + " " + bar + tail;
}

// Erases the line with a carriage return and ESC[K, but only when a progress line is on screen, so
// plain output is never touched.
void TerminalOutput::ClearLine() {
    if (interactive_ && lineShown_) {
        std::fputs("\r\033[K", out_);
        lineShown_ = false;
    }
}

void TerminalOutput::Redraw(const ViewState& view, bool force) {
    // Stored before throttling, so Exit can still print a state that was skipped here.
    lastView_ = view;
    if (interactive_) {
        // Redrawing for every received piece would flood the terminal; 20 times a second is
        // smooth enough, and a new status is drawn at once.
        const long long now = NowMs();
        if (!force && now - lastDrawMs_ < 50) return;
        lastDrawMs_ = now;
        std::fprintf(out_, "\r\033[K%s", ProgressLine(view, TerminalWidth(out_)).c_str());
        std::fflush(out_);
        lineShown_ = true;
    } else if (view.status != lastStatus_ && !view.status.empty()) {
        std::fprintf(out_, "%s\n", view.status.c_str());
        std::fflush(out_);
    }
    lastStatus_ = view.status;
}

void TerminalOutput::Display(const ResolvedDisplay& update, const ViewState& view) {
    // Forced only when this update brought a status that differs from the last one seen.
    Redraw(view, update.status.has_value() && view.status != lastStatus_);
}

void TerminalOutput::Labels(bool, const ViewState& view) { Redraw(view, true); }

// Checker steps are frequent and are left to the 50 ms throttle.
void TerminalOutput::CheckerIndex(std::int64_t, const ViewState& view) { Redraw(view, false); }

void TerminalOutput::Message(const std::string&, const std::string&, MessageIcon) {
    // The sink has written it to standard error; start the progress line afresh below it.
    ClearLine();
}

void TerminalOutput::Error(const std::string&) { ClearLine(); }

void TerminalOutput::Exit(int) {
    // On a terminal the last progress line is ended with a newline, so the shell prompt starts
    // below it. Otherwise a final status that was never printed is printed now.
    if (interactive_) {
        std::fprintf(out_, "\r\033[K%s\n", ProgressLine(lastView_, TerminalWidth(out_)).c_str());
    } else if (!lastView_.status.empty() && lastView_.status != lastStatus_) {
        std::fprintf(out_, "%s\n", lastView_.status.c_str());
    }
    std::fflush(out_);
}

}  // namespace tavrune::cli
