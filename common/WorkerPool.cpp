/*
 * Runs posted jobs on threads that sleep on one condition variable until a job is queued or a stop
 * is requested. The mutex guards the queue and the started flag, but not the thread list, so Start
 * and Stop must not overlap.
 */
#include "common/WorkerPool.h"

#include <cassert>
#include <system_error>

namespace orv {

CWorkerPool::~CWorkerPool() { Stop(); }

bool CWorkerPool::IsStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool CWorkerPool::Start(unsigned count, std::span<const int> params) {
    {
        std::lock_guard lock(mutex_);
        if (started_) return false;
        started_ = true;
        // A requested stop cannot be taken back, so a pool started again after Stop needs a new
        // source.
        stopSource_ = std::stop_source();
    }
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const int param = i < params.size() ? params[i] : 0;
        try {
            if (static_cast<int>(i) == failThreadAt_)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            std::stop_token token = stopSource_.get_token();
            // The thread's own token is ignored: all workers share the pool's source, so one
            // request reaches them all.
            threads_.emplace_back([this, token, param](std::stop_token) { Worker(token, param); });
        } catch (const std::system_error&) {
            // Works because started_ is already true; otherwise Stop would return without joining
            // the threads made so far.
            Stop();
            return false;
        }
    }
    return true;
}

bool CWorkerPool::PostJob(std::unique_ptr<CWorkerJob> job) {
    if (!job) return false;
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            job->Discard();
            return false;
        }
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void CWorkerPool::Worker(std::stop_token stop, int param) {
    for (;;) {
        std::unique_ptr<CWorkerJob> job;
        {
            std::unique_lock lock(mutex_);
            // Stop wins over queued jobs: no job starts once Stop has been asked.
            wake_.wait(lock, stop, [this] { return !queue_.empty(); });
            if (stop.stop_requested()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            // Runs without the lock, so other workers can take jobs meanwhile and a job may post
            // another one.
            job->Run(param);
        } catch (...) {
            // A failing job must not end the worker thread.
        }
    }
}

void CWorkerPool::DiscardQueued() {
    std::deque<std::unique_ptr<CWorkerJob>> rest;
    {
        std::lock_guard lock(mutex_);
        rest.swap(queue_);
    }
    for (auto& job : rest) {
        job->Discard();
        job.reset();
    }
}

void CWorkerPool::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!started_) return;
    }
    for (const auto& t : threads_) {
        // Stop waits for every pool thread; from a job it would wait for itself.
        assert(t.get_id() != std::this_thread::get_id());
        (void)t;
    }
    stopSource_.request_stop();
    wake_.notify_all();
    if (onStopAsked_) onStopAsked_();
    threads_.clear();  // joins
    std::deque<std::unique_ptr<CWorkerJob>> rest;
    {
        // started_ stayed true during the join, so jobs posted meanwhile were still queued; they
        // are collected here. Clearing the flag under the same lock lets no job slip in between.
        std::lock_guard lock(mutex_);
        rest.swap(queue_);
        started_ = false;
    }
    for (auto& job : rest) {
        job->Discard();
        job.reset();
    }
}

}  // namespace orv
