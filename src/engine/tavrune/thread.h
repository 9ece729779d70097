#pragma once
// A small thread base with the life cycle the engine relies on: create, start, ask to
// terminate, wait. A derived class starts itself at the end of its constructor when it is
// to run at once, and waits for itself in its destructor before its members go away.

#include <atomic>
#include <functional>
#include <thread>

namespace tavrune {

class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    // Runs Execute() on a new thread; then the terminate callback, on that thread.
    void Start();
    // Asks Execute() to stop; it looks at Terminated() where it can stop.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    bool Finished() const { return finished_; }
    // Waits until Execute() has returned (at once when the thread never started).
    void WaitFor();
    // Called on the thread after Execute() has returned. Set it before Start().
    void SetOnTerminate(std::function<void()> callback) { onTerminate_ = std::move(callback); }

protected:
    virtual void Execute() = 0;

private:
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::function<void()> onTerminate_;
};

}  // namespace tavrune
