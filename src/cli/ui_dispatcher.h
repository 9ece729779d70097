#pragma once
// The headless front end's "window thread": the main thread runs queued tasks, so that every
// hand-over of the engine is applied on one thread, as in the window.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tavrune::cli {

class UiDispatcher {
public:
    UiDispatcher() : uiThread_(std::this_thread::get_id()) {}

    // Queues a task and returns at once.
    void Post(std::function<void()> task);
    // Runs a task on the UI thread and returns when it has run (inline on the UI thread).
    void Invoke(const std::function<void()>& task);
    // Runs queued tasks on the calling (UI) thread until Quit() and the queue is empty.
    void RunUntilQuit();
    void Quit();

private:
    std::thread::id uiThread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
};

}  // namespace tavrune::cli
