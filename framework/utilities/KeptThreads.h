#pragma once

#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

namespace Qivx {

// Threads kept for short tasks: a build of many small cue sheets starts a
// few tasks for each of them, and starting a thread costs more than such a
// task. A task goes to a thread that waits idle, or to a new one when every
// kept thread is busy, so that no task ever waits for another to end: a task
// may wait for one it started.
class KeptThreads {
public:
    // Starts `work` at once; false, nothing run, when no thread can be had.
    static bool Run(std::function<void()> work);
};

// The result of work run on a kept thread, waited for when it is destroyed,
// as the future of std::async is. Where no thread could be had, the work
// runs when its result is asked for.
template <class T> class KeptTask {
public:
    // Where no thread can be had: the work waits for its result to be asked
    // for, or (for work that others wait for meanwhile) std::system_error
    // is thrown, as a thread that cannot be started throws it.
    enum class WithoutThread { Defer, Throw };

    KeptTask() = default;
    explicit KeptTask(std::function<T()> work, WithoutThread without = WithoutThread::Defer)
    {
        auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
        future_ = task->get_future();
        if (KeptThreads::Run([task] { (*task)(); }))
            return;
        if (without == WithoutThread::Throw)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        deferred_ = std::move(task);
    }
    // The work when its result is asked for, on that thread.
    static KeptTask Deferred(std::function<T()> work)
    {
        KeptTask made;
        made.deferred_ = std::make_shared<std::packaged_task<T()>>(std::move(work));
        made.future_ = made.deferred_->get_future();
        return made;
    }
    ~KeptTask() { wait(); }
    KeptTask(KeptTask&&) noexcept = default;
    KeptTask& operator=(KeptTask&& other) noexcept
    {
        wait();
        future_ = std::move(other.future_);
        deferred_ = std::move(other.deferred_);
        return *this;
    }
    KeptTask(const KeptTask&) = delete;
    KeptTask& operator=(const KeptTask&) = delete;

    bool valid() const { return future_.valid(); }
    void wait()
    {
        if (deferred_)
            std::exchange(deferred_, nullptr)->operator()();
        if (future_.valid())
            future_.wait();
    }
    // The result, or the exception the work threw.
    T get()
    {
        wait();
        return future_.get();
    }

private:
    std::future<T> future_;
    std::shared_ptr<std::packaged_task<T()>> deferred_;
};

template <class Work> auto RunKept(Work&& work) -> KeptTask<std::invoke_result_t<std::decay_t<Work>>>
{
    using Result = std::invoke_result_t<std::decay_t<Work>>;
    return KeptTask<Result>(std::function<Result()>(std::forward<Work>(work)));
}

// For work that other work waits for while it runs (a producer and its
// consumer): std::system_error where no thread can be had.
template <class Work> auto StartKept(Work&& work) -> KeptTask<std::invoke_result_t<std::decay_t<Work>>>
{
    using Result = std::invoke_result_t<std::decay_t<Work>>;
    return KeptTask<Result>(std::function<Result()>(std::forward<Work>(work)), KeptTask<Result>::WithoutThread::Throw);
}

} // namespace Qivx
