/*
 * Declares RecordingSink, a UiSink whose overrides take a mutex, apply each call to a State
 * snapshot of what the window would show, and keep histories of messages, errors, display updates,
 * status texts, size texts and status indices. Tests read these through the const getters, while
 * the code under test may call the overrides from other threads.
 */
#pragma once
// A UI sink that applies every hand-over at once on the calling thread and records it, so
// that tests can follow an update run exactly.

#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "tavrune/string_table.h"
#include "tavrune/ui_sink.h"

namespace tavrune::test {

// A shown message, with its text and caption already resolved to strings.
struct MessageEvent {
    std::string text;
    std::string caption;
    MessageIcon icon;
};

class RecordingSink : public UiSink {
public:
    explicit RecordingSink(int languageBase = 0);

    void ApplyDisplay(const DisplayUpdate& update) override;
    void ApplyButtons(bool enabled) override;
    void SetStatusIndex(int index) override;
    void SetLabelsVisible(bool visible) override;
    void SetTaskbarState(TaskbarState state) override;
    std::int64_t TotalBarMaximum() override;
    void ShowMessage(const UiText& text, const UiText& caption, MessageIcon icon) override;
    void ShowError(const std::string& message) override;
    void Close() override;
    void EndProcess(int exitCode) override;
    void RequestQuit() override;
    void PostCheckerIndex(std::int64_t index) override;
    void ShowCheckerIndex(std::int64_t index) override;

    // What the window would show now.
    struct State {
        // Both bar maxima start at 100, which is what TotalBarMaximum reports before any update.
        std::int64_t filePosition = 0, fileMax = 100, totalPosition = 0, totalMax = 100;
        std::string status, size, speed;
        int statusIndex = 1;
        bool labelsVisible = true;
        bool buttonsEnabled = false;
        TaskbarState taskbar = TaskbarState::NoProgress;
        bool closed = false;
        bool quitRequested = false;
        // Stays -1 until EndProcess is called.
        int endedWith = -1;
    };
    State Now() const;
    std::vector<MessageEvent> Messages() const;
    std::vector<std::string> Errors() const;
    // The raw, unresolved updates, in arrival order.
    std::vector<DisplayUpdate> Displays() const;
    // Every status text shown, in order.
    std::vector<std::string> StatusHistory() const;
    std::vector<std::string> SizeTexts() const;
    std::vector<int> StatusIndices() const;

    // Resolves every UiText the sink receives; it is public, so tests can reach it.
    LanguageTexts texts;

private:
    // Mutable, so that the const getters can lock it.
    mutable std::mutex mutex_;
    State state_;
    std::vector<MessageEvent> messages_;
    std::vector<std::string> errors_;
    std::vector<DisplayUpdate> displays_;
    std::vector<std::string> statusHistory_;
    std::vector<std::string> sizeTexts_;
    std::vector<int> statusIndices_;
};

}  // namespace tavrune::test
