// The window's UI sink: every hand-over of the update engine is applied on the window thread
// to the controls of the foreground, the calling thread waiting until it has run.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

#include "tavrune/ui_sink.h"

namespace tavrune {

class TMainForm;

class WindowSink : public QObject, public UiSink {
    Q_OBJECT

  public:
    // Shows a modal box without owner and returns when it has been dismissed.
    using MessagePresenter =
        std::function<void(const QString& text, const QString& caption, MessageIcon icon)>;
    using ErrorPresenter = std::function<void(const QString& message)>;

    // Lives on the window thread, as `form` does.
    explicit WindowSink(TMainForm& form);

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

    // Replace how boxes are shown (tests); the defaults are QMessageBox.
    void SetMessagePresenter(MessagePresenter presenter) { message_ = std::move(presenter); }
    void SetErrorPresenter(ErrorPresenter presenter) { error_ = std::move(presenter); }

    // Runs hand-overs that wait for the window thread, from the window thread itself (used
    // while the window waits for an update run to end).
    void RunWaitingHandOvers();

    static void ShowMessageBox(const QString& text, const QString& caption, MessageIcon icon);
    static void ShowErrorBox(const QString& message);

  private:
    // Runs `task` on the window thread and returns when it has run.
    void OnWindowThread(const std::function<void()>& task);
    void ApplyCheckerIndex(std::int64_t index);

    TMainForm& form_;
    std::atomic<std::int64_t> totalMax_{100};
    MessagePresenter message_ = &WindowSink::ShowMessageBox;
    ErrorPresenter error_ = &WindowSink::ShowErrorBox;
};

}  // namespace tavrune
