#pragma once
// The headless front end's UI sink: applies every hand-over on the UI thread (the main
// thread), keeps what a window would show, and hands each operation to an output.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tavrune/ui_sink.h"
#include "ui_dispatcher.h"

namespace tavrune::cli {

// What the window's labels, bars and buttons would show.
struct ViewState {
    std::string status;
    std::string size;
    std::string speed;
    std::int64_t filePosition = 0, fileMax = 100;
    std::int64_t totalPosition = 0, totalMax = 100;
    int statusIndex = 1;
    bool labelsVisible = true;
    bool buttonsEnabled = false;
};

// The slots of one display update, with the status text in the current language.
struct ResolvedDisplay {
    std::optional<std::int64_t> filePosition, fileMax, totalPosition, totalMax;
    std::optional<std::string> status, size, speed;
};

// Receives every operation of the sink, on the UI thread.
class HeadlessOutput {
public:
    virtual ~HeadlessOutput() = default;
    virtual void Display(const ResolvedDisplay& update, const ViewState& view) {}
    virtual void StatusIndex(int index) {}
    virtual void Buttons(bool enabled) {}
    virtual void Labels(bool visible, const ViewState& view) {}
    virtual void Taskbar(TaskbarState state) {}
    virtual void Message(const std::string& caption, const std::string& text, MessageIcon icon) {}
    virtual void Error(const std::string& text) {}
    virtual void Close() {}
    virtual void Quit() {}
    virtual void CheckerIndex(std::int64_t index, const ViewState& view) {}
    // The last operation: the process ends with this code.
    virtual void Exit(int code) {}
};

class HeadlessSink : public UiSink {
public:
    HeadlessSink(UiDispatcher& dispatcher, LanguageTexts texts, HeadlessOutput& output);

    void ApplyDisplay(const DisplayUpdate& update) override;
    void ApplyButtons(bool enabled) override;
    void SetStatusIndex(int index) override;
    void SetLabelsVisible(bool visible) override;
    void SetTaskbarState(TaskbarState state) override;
    std::int64_t TotalBarMaximum() override { return totalMax_; }
    void ShowMessage(const UiText& text, const UiText& caption, MessageIcon icon) override;
    void ShowError(const std::string& message) override;
    void Close() override;
    void EndProcess(int exitCode) override;
    void RequestQuit() override;
    void PostCheckerIndex(std::int64_t index) override;
    void ShowCheckerIndex(std::int64_t index) override;

    bool CloseRequested() const { return closeRequested_; }
    bool QuitRequested() const { return quitRequested_; }
    // Writes the exit event; call on the UI thread before the process ends.
    void Exit(int code) { output_.Exit(code); }

private:
    void ApplyCheckerIndex(std::int64_t index);

    UiDispatcher& dispatcher_;
    LanguageTexts texts_;  // read on the UI thread only
    HeadlessOutput& output_;
    ViewState view_;       // changed on the UI thread only
    std::atomic<std::int64_t> totalMax_{100};
    std::atomic<bool> closeRequested_{false};
    std::atomic<bool> quitRequested_{false};
};

}  // namespace tavrune::cli
