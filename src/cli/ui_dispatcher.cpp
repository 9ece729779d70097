/*
 * Runs tasks on the thread that built the dispatcher: Post queues under the mutex and wakes
 * RunUntilQuit, which takes tasks one at a time and returns once Quit is set and the queue is
 * empty; Invoke blocks on a promise until its task has run.
 */
#include "ui_dispatcher.h"

#include <future>

namespace tavrune::cli {

void UiDispatcher::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void UiDispatcher::Invoke(const std::function<void()>& task) {
    // On the UI thread, posting and then waiting would block the only thread that runs the queue.
    if (std::this_thread::get_id() == uiThread_) {
        task();
        return;
    }
    std::promise<void> done;
    // Capturing by reference holds because Invoke waits until the task has run.
    Post([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void UiDispatcher::RunUntilQuit() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
            if (tasks_.empty()) return;  // quit requested and everything ran
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs outside the lock, so a task may Post without deadlocking.
        task();
    }
}

void UiDispatcher::Quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
}

}  // namespace tavrune::cli
