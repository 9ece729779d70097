/*
 * Runs Execute once on a worker thread, then sets finished_ and calls onTerminate_ there;
 * destruction asks Terminate and joins.
 */
#include "tavrune/thread.h"

namespace tavrune {

Thread::~Thread() {
    Terminate();
    WaitFor();
}

void Thread::Start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] {
        Execute();
        finished_ = true;
        if (onTerminate_) onTerminate_();
    });
}

void Thread::WaitFor() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace tavrune
