#pragma once

#include "core/Log.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kestrova {

// How soon background work should get the processor: user-initiated work
// someone waits for, utility work the application needs soon, background
// work nobody waits for.
enum class TaskPriority { userInitiated, utility, background };

// Background work and the way back to the main thread. The application's
// runs on niced worker threads and its event loop; the tests' fakes run jobs
// inline or when the test says.
class Executor {
public:
    virtual ~Executor() = default;
    // Runs `work` off the main thread.
    virtual void run(TaskPriority priority, std::function<void()> work) = 0;
    // Runs `fn` on the main thread, after what that thread is doing now.
    virtual void toMain(std::function<void()> fn) = 0;

    // `work` off the main thread, then `done` on the main thread with its
    // result, or with none when `work` threw: every job reports back, so a
    // busy flag set for it always clears.
    template <class T>
    void submit(TaskPriority priority, std::function<T()> work, std::function<void(std::optional<T>)> done) {
        run(priority, [this, work = std::move(work), done = std::move(done)] {
            auto result = std::make_shared<std::optional<T>>();
            try {
                result->emplace(work());
            } catch (const std::exception& e) {
                Log::note(std::string("background job failed: ") + e.what());
            } catch (...) {
                Log::note("background job failed");
            }
            toMain([done, result] { done(std::move(*result)); });
        });
    }
};

}  // namespace kestrova
