#pragma once
// The one interface through which the update engine reaches a user interface. The window
// and the headless front end implement it; tests record it.
//
// Threading contract: every operation except ShowMessage, ShowError, Close, EndProcess and
// PostCheckerIndex is a blocking hand-over: it runs on the interface's own (window) thread and
// returns only after it has been applied there. PostCheckerIndex is queued and returns at once.
// Language texts are read only by the interface, on its own thread, when it resolves a UiText.

#include <cstdint>
#include <string>

#include "tavrune/pending.h"
#include "tavrune/ui_text.h"

namespace tavrune {

enum class MessageIcon { None, Error, Warning, Information };
enum class TaskbarState { NoProgress, Normal };

class UiSink {
public:
    virtual ~UiSink() = default;

    // Applies the raised slots in DisplayUpdate's order. After the total bar position, the
    // taskbar progress (when there is a taskbar) shows that position out of the bar's maximum.
    virtual void ApplyDisplay(const DisplayUpdate& update) = 0;
    // Enables or disables the Start, second Start and Full check buttons.
    virtual void ApplyButtons(bool enabled) = 0;
    // Records which language entry the status text shows (negative: followed by an argument).
    virtual void SetStatusIndex(int index) = 0;
    // Shows or hides the size and speed labels.
    virtual void SetLabelsVisible(bool visible) = 0;
    virtual void SetTaskbarState(TaskbarState state) = 0;
    // The total bar's maximum as last applied (the manifest size text shows it).
    virtual std::int64_t TotalBarMaximum() = 0;

    // A modal message box without owner; returns when the user has dismissed it.
    virtual void ShowMessage(const UiText& text, const UiText& caption, MessageIcon icon) = 0;
    // The standard error display for an error raised inside an update run.
    virtual void ShowError(const std::string& message) = 0;
    // The window's close handler: ends the process at once with exit code 0.
    virtual void Close() = 0;
    // Ends the process at once with the given exit code (after a fatal start-up message).
    virtual void EndProcess(int exitCode) = 0;
    // Asks the application to end normally (the launcher has been replaced).
    virtual void RequestQuit() = 0;

    // Local check progress: the total bar shows the index of the entry a checker took.
    virtual void PostCheckerIndex(std::int64_t index) = 0;  // queued, does not wait
    virtual void ShowCheckerIndex(std::int64_t index) = 0;  // blocking
};

}  // namespace tavrune
