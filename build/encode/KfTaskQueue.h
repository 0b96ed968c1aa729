#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "framework/utilities/KeptThreads.h"
#include "platform/file/ReplacingFile.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// The queue between the producer and the consumer of a parallel encode or
// analysis stage: the producer starts asynchronous tasks in order, the
// consumer takes their results, the first finished task in queue order
// first. A task holds its place from its start until its result is taken,
// so no more than `capacity` tasks are ever running or waiting.
template <class Result>
class KfTaskQueue {
public:
    explicit KfTaskQueue(std::size_t capacity) : mCapacity(capacity > 0 ? capacity : 1) {}
    KfTaskQueue(const KfTaskQueue&) = delete;
    KfTaskQueue& operator=(const KfTaskQueue&) = delete;

    // Tasks whose results were never taken finish before the queue goes.
    ~KfTaskQueue()
    {
        for (Entry& entry : mQueue) {
            if (entry.Future.valid()) {
                entry.Future.wait();
            }
        }
    }

    // Producer: true once a place is free, false once the queue is stopped.
    // While the queue is full, `keepWaiting` is asked about every 10 ms
    // (without the queue's lock) and ends the wait with false when it
    // answers false.
    template <class KeepWaiting>
    bool WaitForRoom(KeepWaiting keepWaiting)
    {
        std::unique_lock lock(mMutex);
        while (!mStopped && mQueue.size() >= mCapacity) {
            lock.unlock();
            if (!keepWaiting()) {
                return false;
            }
            lock.lock();
            mChanged.wait_for(lock, std::chrono::milliseconds(10),
                              [&] { return mStopped || mQueue.size() < mCapacity; });
        }
        return !mStopped;
    }

    // Starts `work` (a callable giving a Result) as an asynchronous task at
    // the back of the queue.
    template <class Work>
    void Launch(Work work)
    {
        std::lock_guard lock(mMutex);
        Entry& entry = mQueue.emplace_back();
        // The folders the task renames files into are synced with the
        // caller's.
        Platform::FolderSyncBatch* syncs = Platform::FolderSyncBatch::Current();
        try {
            auto task = std::make_shared<std::packaged_task<Result()>>([this, &entry, syncs, work = std::move(work)]() mutable {
            // Marks the task finished however it ends, before its result is
            // stored: a consumer that sees the mark waits only for that.
            struct Finish {
                KfTaskQueue& Queue;
                Entry& Done;
                ~Finish()
                {
                    {
                        std::lock_guard guard(Queue.mMutex);
                        Done.Finished = true;
                    }
                    Queue.mChanged.notify_all();
                }
            } finish{*this, entry};
            // Handed in before the task is marked finished.
            const Platform::FolderSyncBatch joined(syncs);
            return work();
            });
            entry.Future = task->get_future();
            // On a kept thread: a task of a few milliseconds would otherwise
            // spend a good part of them starting its thread.
            if (!KeptThreads::Run([task] { (*task)(); }))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        } catch (...) {
            // No thread could be started: the place is given back.
            mQueue.pop_back();
            throw;
        }
    }

    // Runs `work` on the calling thread and queues its result as a finished
    // task, for work too short to be worth a thread of its own. Its result
    // or exception reaches the consumer as a started task's would.
    template <class Work>
    void RunHere(Work work)
    {
        std::promise<Result> promise;
        try {
            promise.set_value(work());
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        {
            std::lock_guard lock(mMutex);
            Entry& entry = mQueue.emplace_back();
            entry.Future = promise.get_future();
            entry.Finished = true;
        }
        mChanged.notify_all();
    }

    // Either side, when it fails: the other's waits end at once, the
    // producer's for room with false, the consumer's with no result.
    void Stop()
    {
        {
            std::lock_guard lock(mMutex);
            mStopped = true;
        }
        mChanged.notify_all();
    }

    // Producer: no task follows.
    void Close()
    {
        {
            std::lock_guard lock(mMutex);
            mClosed = true;
        }
        mChanged.notify_all();
    }

    // Producer, after Close: until every task it started has finished
    // (taken or not), so that what a task hands over as it ends (the
    // folders of its batch, joined to the producer's) never outlives the
    // one it hands them to.
    void WaitForTasks()
    {
        std::unique_lock lock(mMutex);
        mChanged.wait(lock, [this] {
            return std::all_of(mQueue.begin(), mQueue.end(), [](const Entry& entry) { return entry.Finished; });
        });
    }

    // Consumer: the result of the first finished task, waiting while none
    // has finished. None once the queue is closed and empty, or when `stop`
    // (asked every few milliseconds, under the queue's lock) answers true.
    // A task's exception reaches the caller here.
    template <class Stop>
    std::optional<Result> TakeFinished(Stop stop)
    {
        std::unique_lock lock(mMutex);
        for (;;) {
            if (mStopped) {
                return std::nullopt;
            }
            for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
                if (it->Finished) {
                    std::future<Result> future = std::move(it->Future);
                    mQueue.erase(it);
                    lock.unlock();
                    mChanged.notify_all();
                    return future.get();
                }
            }
            if ((mClosed && mQueue.empty()) || stop()) {
                return std::nullopt;
            }
            mChanged.wait_for(lock, std::chrono::milliseconds(5));
        }
    }

    std::size_t Size() const
    {
        std::lock_guard lock(mMutex);
        return mQueue.size();
    }

private:
    struct Entry {
        std::future<Result> Future;
        bool Finished = false;
    };

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::list<Entry> mQueue;
    std::size_t mCapacity;
    bool mClosed = false;
    bool mStopped = false;
};

// Marks the end of a parallel stage for the thread that polls progress and
// cancellation meanwhile: its wait between two polls ends as soon as the
// stage is over, so a short stage never costs a whole polling interval.
class KfStageEnd {
public:
    void Set()
    {
        {
            std::lock_guard lock(mMutex);
            mSet = true;
        }
        mChanged.notify_all();
    }

    bool IsSet() const
    {
        std::lock_guard lock(mMutex);
        return mSet;
    }

    // Waits at most `interval`; true once the stage is over.
    bool WaitFor(std::chrono::microseconds interval)
    {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, interval, [this] { return mSet; });
    }

private:
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    bool mSet = false;
};

// A parallel stage: `produce` starts tasks into `queue` on a kept thread,
// `consume` takes their results on another, both joined to the folder batch
// `syncs`, while the calling thread asks `cancelled` between waits (no more
// once it answered true) until the consumer is done. Either side that ends
// by an exception, or a consumer that no thread could be had for, stops the
// queue, so the other side's waits end rather than wait for it forever; the
// producer closes the queue however it ends, and the tasks it started end
// before its batch goes. The first exception reaches the caller.
template <class Result, class Produce, class Consume, class Cancelled>
void RunStage(KfTaskQueue<Result>& queue, Platform::FolderSyncBatch* syncs, Produce produce, Consume consume,
              Cancelled cancelled)
{
    struct Ended {
        KfTaskQueue<Result>& Queue;
        ~Ended()
        {
            Queue.Close();
            Queue.WaitForTasks();
        }
    };
    struct Done {
        KfStageEnd& End;
        ~Done() { End.Set(); }
    };
    // A side's failure ends the other side's waits.
    const auto stopping = [&queue](auto& work) {
        try {
            work();
        } catch (...) {
            queue.Stop();
            throw;
        }
    };
    KfStageEnd consumerEnd;
    KeptTask<void> producer = StartKept([&] {
        const Platform::FolderSyncBatch joined(syncs);
        const Ended ended{queue};
        stopping(produce);
    });
    KeptTask<void> consumer;
    try {
        consumer = StartKept([&] {
            const Platform::FolderSyncBatch joined(syncs);
            const Done done{consumerEnd};
            stopping(consume);
        });
    } catch (...) {
        // The producer ends at its next wait, before it is waited for.
        queue.Stop();
        throw;
    }
    bool asked = false;
    while (!consumerEnd.IsSet()) {
        if (!asked && cancelled()) {
            asked = true;
        }
        consumerEnd.WaitFor(std::chrono::microseconds(32000));
    }
    producer.get();
    consumer.get();
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
