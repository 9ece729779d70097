// The window's UI sink: hand-overs from another thread are applied on the window thread to the
// foreground's controls, with the language texts of that moment.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

#include "form_fixture.h"
#include "session_bus.h"
#include "window_sink.h"

namespace tavrune {
namespace {

// Each test uses the form from FormFixture. Calls made through form->Sink() on a worker thread
// show on the controls only after this thread serves its events.
class Sink : public FormFixture {
  protected:
    void SetUp() override {
        FormFixture::SetUp();
        // Applies the language before each test, so statuses render in the texts the expectations
        // compare against.
        form->ApplyLanguage({});
    }

    // Runs `work` on a thread of its own while this (window) thread serves the hand-overs.
    void FromWorker(const std::function<void(UiSink&)>& work) {
        // The flag is set after work returns, and the loop serves events until then. A hand-over
        // that waits for the window thread would never finish if this thread simply joined.
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work(form->Sink());
            done = true;
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        worker.join();
        QCoreApplication::processEvents();  // queued calls posted last
    }
};

TEST_F(Sink, DisplayUpdateAppliesEverySlotOnTheWindowThread) {
    FromWorker([](UiSink& sink) {
        DisplayUpdate update;
        update.fileMax = 5000;
        update.filePosition = 1200;
        // Totals beyond 32 bits (9000000000) check that the bars and the sink keep 64-bit values.
        update.totalMax = 9000000000;
        update.totalPosition = 4500000000;
        update.status = UiText::Entry(4, "data\\a.dat");
        update.size = "1.2 MB / 5.0 MB";
        update.speed = "300 KB/s";
        // The negative index is stored as the label's Tag, as the check below shows.
        sink.SetStatusIndex(-4);
        sink.ApplyDisplay(update);
    });
    EXPECT_EQ(form->file_progress->Position(), 1200);
    EXPECT_EQ(form->file_progress->Max(), 5000);
    EXPECT_EQ(form->total_progress->Position(), 4500000000);
    EXPECT_EQ(form->total_progress->Max(), 9000000000);
    EXPECT_EQ(form->Sink().TotalBarMaximum(), 9000000000);
    EXPECT_EQ(form->lblStatus->text(), "Downloading data\\a.dat");
    EXPECT_EQ(form->lblStatus->property("Tag").toInt(), -4);
    EXPECT_EQ(form->downloadStatus->text(), "1.2 MB / 5.0 MB");
    EXPECT_EQ(form->speedStatus->text(), "300 KB/s");
    // A switch now re-renders the status with the argument kept.
    form->secondlangBtnClick();
    // The second language's word replaces "Downloading", and the path argument carries over.
    EXPECT_EQ(form->lblStatus->text(), QString::fromUtf8("تحميل data\\a.dat"));
}

TEST_F(Sink, StatusTextsComeFromTheLanguageOfTheMomentTheyAreShown) {
    // The language is switched before the update is sent, so the label shows entry 7 in the second
    // language.
    form->secondlangBtnClick();
    FromWorker([](UiSink& sink) {
        DisplayUpdate update;
        update.status = UiText::Entry(7);
        sink.ApplyDisplay(update);
    });
    EXPECT_EQ(form->lblStatus->text(), QString::fromUtf8("جميع الملفات محدثة"));
}

TEST_F(Sink, ButtonsLabelsAndCheckerProgress) {
    FromWorker([](UiSink& sink) {
        sink.ApplyButtons(true);
        sink.SetLabelsVisible(false);
        // ShowCheckerIndex(3) is applied before the queued 17, so the bar ends at 17.
        sink.ShowCheckerIndex(3);
        sink.PostCheckerIndex(17);  // queued: applied once the window thread gets to it
    });
    EXPECT_TRUE(form->StartBtn->Enabled());
    EXPECT_TRUE(form->StartBtn2->Enabled());
    EXPECT_TRUE(form->FullCheckBtn->Enabled());
    // The enabled and disabled StartBtn pictures are told apart by their first pixel, checked
    // against PackColour(56) and PackColour(54).
    EXPECT_EQ(form->StartBtn->Picture().pixelColor(0, 0), PackColour(56));
    EXPECT_TRUE(form->downloadStatus->isHidden());
    EXPECT_TRUE(form->speedStatus->isHidden());
    EXPECT_EQ(form->total_progress->Position(), 17);
    FromWorker([](UiSink& sink) { sink.ApplyButtons(false); });
    EXPECT_FALSE(form->StartBtn->Enabled());
    EXPECT_EQ(form->StartBtn->Picture().pixelColor(0, 0), PackColour(54));
}

TEST_F(Sink, MessageBoxesRunOnTheWindowThreadWhileTheCallerWaits) {
    QThread* shownOn = nullptr;
    QString shownText, shownCaption;
    MessageIcon shownIcon = MessageIcon::None;
    // Presenters replace real dialogs and record what they receive, including the thread they ran
    // on.
    form->Sink().SetMessagePresenter(
        [&](const QString& text, const QString& caption, MessageIcon icon) {
            shownOn = QThread::currentThread();
            shownText = text;
            shownCaption = caption;
            shownIcon = icon;
        });
    QString error;
    form->Sink().SetErrorPresenter([&](const QString& message) { error = message; });
    FromWorker([](UiSink& sink) {
        sink.ShowMessage(UiText::Entry(16), UiText::Literal("Unable to download..."),
                         MessageIcon::Warning);
        sink.ShowError("Cannot create file \"x\".");
    });
    // The message is shown on the application's main thread, although ShowMessage was called from
    // the worker.
    EXPECT_EQ(shownOn, QCoreApplication::instance()->thread());
    // Entry 16 is resolved to its language text, while the Literal caption passes through
    // unchanged.
    EXPECT_TRUE(shownText.startsWith("FILE IN USE!\n\nYour game is running"));
    EXPECT_EQ(shownCaption, "Unable to download...");
    EXPECT_EQ(shownIcon, MessageIcon::Warning);
    EXPECT_EQ(error, "Cannot create file \"x\".");
}

TEST_F(Sink, TaskbarFollowsTheTotalBarAsItHoldsThemAfterThePosition) {
    // The taskbar signals go over a private bus.
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    LauncherEntryRecorder recorder;
    ASSERT_TRUE(recorder.Listen(bus.Address()));
    form->Taskbar = TaskbarProgress::CreateOnBus(bus.Address());
    ASSERT_NE(form->Taskbar, nullptr);
    FromWorker([](UiSink& sink) {
        DisplayUpdate update;
        update.totalPosition = 50;
        update.totalMax = 200;  // applied after the taskbar took the position
        sink.ApplyDisplay(update);
        update.totalMax.reset();
        update.totalPosition = 150;
        sink.ApplyDisplay(update);
        DisplayUpdate fileOnly;
        fileOnly.filePosition = 3;  // no total position: the taskbar is not touched
        sink.ApplyDisplay(fileOnly);
        sink.SetTaskbarState(TaskbarState::NoProgress);
    });
    // Three signals are expected: two from the updates that carry a total position, and one from
    // the state change. The file-only update sends none.
    const auto& updates = recorder.WaitFor(3);
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].appUri, TaskbarProgress::kAppUri);
    EXPECT_DOUBLE_EQ(updates[0].progress, 0.5);  // 50 of the bar's maximum then, 100
    EXPECT_TRUE(updates[0].visible);
    // 150 of the maximum of 200 set by the update before gives 0.75.
    EXPECT_DOUBLE_EQ(updates[1].progress, 0.75);
    EXPECT_TRUE(updates[1].visible);
    EXPECT_FALSE(updates[2].visible);
    // Dropped here, before the bus object goes out of scope, since the form outlives the test
    // body.
    form->Taskbar.reset();
}

// With no worker, the call is made on the window thread, and the hand-over applies at once without
// any event processing.
TEST_F(Sink, HandOversFromTheWindowThreadItselfRunAtOnce) {
    form->Sink().SetStatusIndex(6);
    DisplayUpdate update;
    update.status = UiText::Entry(6);
    form->Sink().ApplyDisplay(update);
    EXPECT_EQ(form->lblStatus->text(), "Download complete, You may start the game");
}

}  // namespace
}  // namespace tavrune
