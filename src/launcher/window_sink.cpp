/*
 * Applies the update engine's hand-overs to the foreground window's controls. Each hand-over is
 * wrapped in a task that OnWindowThread either runs directly on the window thread or, from another
 * thread, queues with a blocking connection so that the caller waits. Because callers wait, most
 * tasks capture their arguments by reference; PostCheckerIndex queues without waiting. Message and
 * error boxes go through replaceable presenters, which default to modal QMessageBox dialogs.
 */
#include "window_sink.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdlib>

#include "main_form.h"

namespace tavrune {
namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::None:
            break;
    }
    // Any value not listed, including None, gets no icon.
    return QMessageBox::NoIcon;
}

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

WindowSink::WindowSink(TMainForm& form) : form_(form) {}

void WindowSink::OnWindowThread(const std::function<void()>& task) {
    // A blocking queued call made from the object's own thread would wait on itself forever, so
    // that case runs the task directly.
    if (QThread::currentThread() == thread()) {
        task();
    } else {
        QMetaObject::invokeMethod(this, task, Qt::BlockingQueuedConnection);
    }
}

// Delivers the blocking calls queued for this object, so a worker waiting in OnWindowThread can go
// on while the window thread itself waits for that worker.
void WindowSink::RunWaitingHandOvers() { QCoreApplication::sendPostedEvents(this); }

void WindowSink::ApplyDisplay(const DisplayUpdate& update) {
    OnWindowThread([&] {
        if (update.filePosition) form_.file_progress->SetPosition(*update.filePosition);
        if (update.fileMax) form_.file_progress->SetMax(*update.fileMax);
        if (update.totalPosition) {
            form_.total_progress->SetPosition(*update.totalPosition);
            // The taskbar gets the bar's own position and maximum. A totalMax in the same update
            // is applied after this step, so the taskbar sees the previous maximum.
            if (form_.Taskbar) {
                form_.Taskbar->SetProgressValue(form_.total_progress->Position(),
                                                form_.total_progress->Max());
            }
        }
        if (update.totalMax) {
            form_.total_progress->SetMax(*update.totalMax);
            // The maximum is kept in an atomic so that TotalBarMaximum can be read from the
            // engine's thread without a hand-over.
            totalMax_ = *update.totalMax;
        }
        if (update.status)
            form_.lblStatus->setText(ToQt(update.status->Resolve(form_.LanguageTexts)));
        if (update.size) form_.downloadStatus->setText(ToQt(*update.size));
        if (update.speed) form_.speedStatus->setText(ToQt(*update.speed));
    });
}

void WindowSink::ApplyButtons(bool enabled) {
    OnWindowThread([&] {
        form_.StartBtn->SetEnabled(enabled);
        form_.StartBtn2->SetEnabled(enabled);
        form_.FullCheckBtn->SetEnabled(enabled);
    });
}

void WindowSink::SetStatusIndex(int index) {
    OnWindowThread([&] { form_.lblStatus->setProperty("Tag", index); });
}

void WindowSink::SetLabelsVisible(bool visible) {
    OnWindowThread([&] {
        form_.downloadStatus->setVisible(visible);
        form_.speedStatus->setVisible(visible);
    });
}

void WindowSink::SetTaskbarState(TaskbarState state) {
    OnWindowThread([&] {
        if (!form_.Taskbar) return;
        if (state == TaskbarState::NoProgress) {
            form_.Taskbar->SetStateNoProgress();
        } else {
            form_.Taskbar->SetStateNormal();
        }
    });
}

void WindowSink::ShowMessage(const UiText& text, const UiText& caption, MessageIcon icon) {
    // The texts are resolved and the box shown on the window thread; the caller waits until
    // the user has dismissed it.
    OnWindowThread([&] {
        message_(ToQt(text.Resolve(form_.LanguageTexts)),
                 ToQt(caption.Resolve(form_.LanguageTexts)), icon);
    });
}

void WindowSink::ShowError(const std::string& message) {
    OnWindowThread([&] { error_(ToQt(message)); });
}

void WindowSink::Close() {
    OnWindowThread([&] { form_.CloseBtnClick(); });
}

// Ends the process at once from the calling thread, so no destructors, exit handlers or stream
// flushes run.
void WindowSink::EndProcess(int exitCode) { std::_Exit(exitCode); }

void WindowSink::RequestQuit() {
    OnWindowThread([] {
        // When the main window exists, closing it goes through its close handling; otherwise the
        // event loop is simply stopped.
        if (MainForm) {
            MainForm->close();
        } else {
            QCoreApplication::quit();
        }
    });
}

void WindowSink::PostCheckerIndex(std::int64_t index) {
    QMetaObject::invokeMethod(
        this, [this, index] { ApplyCheckerIndex(index); }, Qt::QueuedConnection);
}

void WindowSink::ShowCheckerIndex(std::int64_t index) {
    OnWindowThread([&] { ApplyCheckerIndex(index); });
}

void WindowSink::ApplyCheckerIndex(std::int64_t index) { form_.total_progress->SetPosition(index); }

void WindowSink::ShowMessageBox(const QString& text, const QString& caption, MessageIcon icon) {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok);
    // Texts carry server data (paths, addresses): never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void WindowSink::ShowErrorBox(const QString& message) {
    ShowMessageBox(message, QStringLiteral("Tavrune Varo"), MessageIcon::Error);
}

}  // namespace tavrune
