/*
 * Implements the headless front end's UI sink: each operation is handed to the dispatcher, applied
 * to a ViewState that records what a window would show, and then forwarded to the HeadlessOutput
 * chosen by main. ViewState is read and written only inside dispatched lambdas. The close, quit
 * and total-maximum fields are atomics and are read directly by callers instead. Only
 * PostCheckerIndex captures by value (this and index). Every other lambda captures by reference.
 */
#include "headless_sink.h"

#include <cstdio>
#include <cstdlib>

namespace tavrune::cli {

HeadlessSink::HeadlessSink(UiDispatcher& dispatcher, LanguageTexts texts, HeadlessOutput& output)
    : dispatcher_(dispatcher), texts_(std::move(texts)), output_(output) {}

// Builds two views of one update. ResolvedDisplay holds only the slots this update carries, for
// outputs that report changes. view_ merges them into the accumulated state, for outputs that
// redraw everything.
void HeadlessSink::ApplyDisplay(const DisplayUpdate& update) {
    dispatcher_.Invoke([&] {
        ResolvedDisplay resolved;
        resolved.filePosition = update.filePosition;
        resolved.fileMax = update.fileMax;
        resolved.totalPosition = update.totalPosition;
        resolved.totalMax = update.totalMax;
        // The status is resolved against texts_ inside the lambda, on the UI thread, which is the
        // only thread that reads texts_.
        if (update.status) resolved.status = update.status->Resolve(texts_);
        resolved.size = update.size;
        resolved.speed = update.speed;

        if (update.filePosition) view_.filePosition = *update.filePosition;
        if (update.fileMax) view_.fileMax = *update.fileMax;
        if (update.totalPosition) view_.totalPosition = *update.totalPosition;
        // The maximum is also stored in the atomic totalMax_, so TotalBarMaximum can read it
        // without going through the dispatcher.
        if (update.totalMax) view_.totalMax = totalMax_ = *update.totalMax;
        if (resolved.status) view_.status = *resolved.status;
        if (update.size) view_.size = *update.size;
        if (update.speed) view_.speed = *update.speed;
        output_.Display(resolved, view_);
    });
}

void HeadlessSink::ApplyButtons(bool enabled) {
    dispatcher_.Invoke([&] {
        view_.buttonsEnabled = enabled;
        output_.Buttons(enabled);
    });
}

void HeadlessSink::SetStatusIndex(int index) {
    dispatcher_.Invoke([&] {
        view_.statusIndex = index;
        output_.StatusIndex(index);
    });
}

void HeadlessSink::SetLabelsVisible(bool visible) {
    dispatcher_.Invoke([&] {
        view_.labelsVisible = visible;
        output_.Labels(visible, view_);
    });
}

void HeadlessSink::SetTaskbarState(TaskbarState state) {
    dispatcher_.Invoke([&] { output_.Taskbar(state); });
}

void HeadlessSink::ShowMessage(const UiText& text, const UiText& caption, MessageIcon icon) {
    // Shown at once and never waits for input: a headless run has nobody to dismiss it.
    dispatcher_.Invoke([&] {
        // Resolved once, so the output and the standard-error line show the same caption and text.
        const std::string shownCaption = caption.Resolve(texts_);
        const std::string shownText = text.Resolve(texts_);
        output_.Message(shownCaption, shownText, icon);
        std::fprintf(stderr, "%s: %s\n", shownCaption.c_str(), shownText.c_str());
        std::fflush(stderr);
    });
}

void HeadlessSink::ShowError(const std::string& message) {
    dispatcher_.Invoke([&] {
        output_.Error(message);
        std::fprintf(stderr, "Error: %s\n", message.c_str());
        std::fflush(stderr);
    });
}

void HeadlessSink::Close() {
    // Set before dispatching. ExitCodeOf in main reads this flag and turns any run that asked to
    // close into the fetch-failed code.
    closeRequested_ = true;
    dispatcher_.Invoke([&] { output_.Close(); });
}

void HeadlessSink::EndProcess(int exitCode) {
    // The exit event is written and every C stream is flushed first. std::_Exit skips destructors
    // and atexit handlers, and it need not flush stdio buffers itself.
    dispatcher_.Invoke([&] {
        output_.Exit(exitCode);
        std::fflush(nullptr);
        std::_Exit(exitCode);
    });
}

void HeadlessSink::RequestQuit() {
    // ExitCodeOf checks this flag before any other, so a requested quit always ends with the
    // self-updated code.
    quitRequested_ = true;
    dispatcher_.Invoke([&] { output_.Quit(); });
}

void HeadlessSink::PostCheckerIndex(std::int64_t index) {
    // The index is captured by value, so the lambda owns its copy.
    dispatcher_.Post([this, index] { ApplyCheckerIndex(index); });
}

void HeadlessSink::ShowCheckerIndex(std::int64_t index) {
    dispatcher_.Invoke([&] { ApplyCheckerIndex(index); });
}

// The checker index is stored as the total-bar position, so a redraw shows it against the current
// total maximum.
void HeadlessSink::ApplyCheckerIndex(std::int64_t index) {
    view_.totalPosition = index;
    output_.CheckerIndex(index, view_);
}

}  // namespace tavrune::cli
