#pragma once
// A gate a stand-in's thread waits at until the test opens it, so "a request still in flight"
// lasts exactly as long as the test needs instead of a guessed sleep. Open it before the
// stand-in stops (a fixture's TearDown), or the stand-in's thread never ends.

#include <condition_variable>
#include <mutex>

namespace vamu::testing {

class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

}  // namespace vamu::testing
