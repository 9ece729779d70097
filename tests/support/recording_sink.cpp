/*
 * Records every UI hand-over under one mutex. ApplyDisplay and the setters update state_, the
 * current picture, and append to per-kind histories that tests read back as copies through the
 * getters. Each UiText is resolved to a string as soon as it arrives, using texts, the language
 * block chosen at construction.
 */
#include "recording_sink.h"

namespace tavrune::test {

// languageBase selects the block of the built-in table that resolves every text.
RecordingSink::RecordingSink(int languageBase)
    : texts(LanguageBlock(BuiltInStringTable(), languageBase)) {}

void RecordingSink::ApplyDisplay(const DisplayUpdate& update) {
    std::lock_guard lock(mutex_);
    displays_.push_back(update);
    // Each field of the update is optional, and only the present ones overwrite, so an update
    // carrying only a speed leaves the bars and texts as they were.
    if (update.filePosition) state_.filePosition = *update.filePosition;
    if (update.fileMax) state_.fileMax = *update.fileMax;
    if (update.totalPosition) state_.totalPosition = *update.totalPosition;
    if (update.totalMax) state_.totalMax = *update.totalMax;
    // statusHistory_ grows only on updates that carry a status, and repeats are kept, so it lists
    // every status set, in order.
    if (update.status) {
        state_.status = update.status->Resolve(texts);
        statusHistory_.push_back(state_.status);
    }
    if (update.size) {
        state_.size = *update.size;
        sizeTexts_.push_back(state_.size);
    }
    if (update.speed) state_.speed = *update.speed;
}

void RecordingSink::ApplyButtons(bool enabled) {
    std::lock_guard lock(mutex_);
    state_.buttonsEnabled = enabled;
}

void RecordingSink::SetStatusIndex(int index) {
    std::lock_guard lock(mutex_);
    state_.statusIndex = index;
    statusIndices_.push_back(index);
}

void RecordingSink::SetLabelsVisible(bool visible) {
    std::lock_guard lock(mutex_);
    state_.labelsVisible = visible;
}

void RecordingSink::SetTaskbarState(TaskbarState state) {
    std::lock_guard lock(mutex_);
    state_.taskbar = state;
}

// Reports the total bar maximum the display last set, which is 100 before any update.
std::int64_t RecordingSink::TotalBarMaximum() {
    std::lock_guard lock(mutex_);
    return state_.totalMax;
}

void RecordingSink::ShowMessage(const UiText& text, const UiText& caption, MessageIcon icon) {
    std::lock_guard lock(mutex_);
    messages_.push_back({text.Resolve(texts), caption.Resolve(texts), icon});
}

void RecordingSink::ShowError(const std::string& message) {
    std::lock_guard lock(mutex_);
    errors_.push_back(message);
}

void RecordingSink::Close() {
    std::lock_guard lock(mutex_);
    state_.closed = true;
}

void RecordingSink::EndProcess(int exitCode) {
    std::lock_guard lock(mutex_);
    state_.endedWith = exitCode;
}

void RecordingSink::RequestQuit() {
    std::lock_guard lock(mutex_);
    state_.quitRequested = true;
}

// Stands in for the checker position by moving only the total bar; ShowCheckerIndex does the same
// through this method.
void RecordingSink::PostCheckerIndex(std::int64_t index) {
    std::lock_guard lock(mutex_);
    state_.totalPosition = index;
}

void RecordingSink::ShowCheckerIndex(std::int64_t index) { PostCheckerIndex(index); }

// Returns a copy taken under the lock, so a test can read it while another thread keeps updating.
RecordingSink::State RecordingSink::Now() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::vector<MessageEvent> RecordingSink::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> RecordingSink::Errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

std::vector<DisplayUpdate> RecordingSink::Displays() const {
    std::lock_guard lock(mutex_);
    return displays_;
}

std::vector<std::string> RecordingSink::StatusHistory() const {
    std::lock_guard lock(mutex_);
    return statusHistory_;
}

std::vector<std::string> RecordingSink::SizeTexts() const {
    std::lock_guard lock(mutex_);
    return sizeTexts_;
}

std::vector<int> RecordingSink::StatusIndices() const {
    std::lock_guard lock(mutex_);
    return statusIndices_;
}

}  // namespace tavrune::test
