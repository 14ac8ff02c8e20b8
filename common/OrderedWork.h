#pragma once
// Items worked on by several threads and handed on in the order they were added, on the thread
// that adds them: a walk that gives out the slow part of each item (reading a file, looking at
// its entry) and still delivers its results in its own order. An item waits for its own work and
// for every item before it. At most `window` items wait at once, so the adding thread never runs
// far ahead of the workers. After a stop no item is handed on; running work ends by itself (it
// should look at the stop flag) and items not yet taken are never worked on.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

template <class Item>
class OrderedWork {
public:
    using Work = std::function<void(Item&)>;      // on a worker thread
    using Deliver = std::function<void(Item&&)>;  // on the adding thread, in order

    OrderedWork(unsigned threads, size_t window, Work work, Deliver deliver, const std::atomic<int>* stop)
        : work_(std::move(work)), deliver_(std::move(deliver)), stop_(stop), window_(std::max<size_t>(window, 1)) {
        for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { Serve(); });
    }
    ~OrderedWork() { Finish(); }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Whether no item waits: one that needs no work may then be handed on at once by the caller.
    bool Empty() {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }

    // Hands on what is finished at the front, without waiting.
    void Poll() {
        std::unique_lock lock(mutex_);
        HandOn(lock);
    }

    // Queues an item (one that needs no work is handed on as it is, in its turn), hands on what
    // is finished at the front and waits while `window` items wait.
    void Add(Item&& item, bool needsWork) {
        std::unique_lock lock(mutex_);
        items_.push_back({std::move(item), false, !needsWork});
        if (needsWork) more_.notify_one();
        HandOn(lock);
        while (items_.size() >= window_ && !Stopped()) {
            waiting_ = true;
            done_.wait(lock);
            waiting_ = false;
            HandOn(lock);
        }
    }

    // Waits for the work of every item and hands on what is finished (nothing after a stop), then
    // ends the threads. Nothing may be added afterwards.
    void Finish() {
        std::unique_lock lock(mutex_);
        if (threads_.empty()) return;
        for (;;) {
            HandOn(lock);
            if (items_.empty() || Stopped()) break;
            waiting_ = true;
            done_.wait(lock);
            waiting_ = false;
        }
        closing_ = true;
        more_.notify_all();
        lock.unlock();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        items_.clear();
    }

private:
    struct Entry {
        Item item;
        bool taken = false, done = false;
    };

    bool Stopped() const { return stop_ && stop_->load(std::memory_order_relaxed) != 0; }

    // Hands on the finished items at the front, in order (the lock let go meanwhile).
    void HandOn(std::unique_lock<std::mutex>& lock) {
        while (!items_.empty() && !Stopped() && items_.front().done) {
            Item item = std::move(items_.front().item);
            items_.pop_front();
            ++handedOn_;
            lock.unlock();
            deliver_(std::move(item));
            item = Item{};  // what the item holds is let go off the lock
            lock.lock();
        }
    }

    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The first item not yet taken; items are numbered from the first one added.
            size_t index = 0;
            more_.wait(lock, [&] {
                if (closing_) return true;
                for (index = std::max(next_, handedOn_) - handedOn_; index < items_.size(); ++index)
                    if (!items_[index].taken && !items_[index].done) return true;
                return false;
            });
            if (closing_) return;
            Entry& entry = items_[index];
            entry.taken = true;
            next_ = handedOn_ + index + 1;
            // The item stays where it is while it is worked on: only finished items leave the
            // front, and the deque keeps the places of the items it does not remove.
            lock.unlock();
            work_(entry.item);
            lock.lock();
            entry.done = true;
            if (waiting_) done_.notify_one();
        }
    }

    Work work_;
    Deliver deliver_;
    const std::atomic<int>* stop_;
    const size_t window_;
    std::mutex mutex_;
    std::condition_variable more_, done_;
    std::deque<Entry> items_;
    size_t handedOn_ = 0;  // items taken off the front so far
    size_t next_ = 0;      // the number of the first item no thread has taken yet
    bool waiting_ = false;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace orv
