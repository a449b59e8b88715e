#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace brivalo {

// Runs `work` over the jobs that `next` hands out, on `workers` threads, and hands each
// result to `deliver` on the calling thread in the order of the jobs. At most `window`
// results wait to be delivered, so memory stays bounded whatever the number of jobs. `next`
// runs under the pool's lock, one call at a time; it answers nothing when there are no more
// jobs, and may not throw. An exception from `work`, in its job's turn, or from `deliver`
// stops the jobs not yet started and is thrown on once the workers have ended; the results
// before it are delivered. `workers` is at least 1.
template <class Job, class Result>
void run_in_order(const std::function<std::optional<Job>()>& next,
                  const std::function<Result(const Job&)>& work,
                  const std::function<void(Result&)>& deliver, unsigned workers, size_t window) {
    std::mutex mutex;
    std::condition_variable changed;
    // A job's result, or what its work threw: a worker thread hands on everything.
    using Outcome = std::variant<Result, std::exception_ptr>;
    std::deque<std::optional<Outcome>> waiting; // from the next result to deliver on
    size_t delivered = 0;                       // the number of the result at waiting's front
    bool no_more_jobs = false;
    unsigned running = workers;

    const auto worker = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return no_more_jobs || waiting.size() < window; });
            std::optional<Job> job = no_more_jobs ? std::nullopt : next();
            if (!job) {
                no_more_jobs = true;
                break;
            }
            const size_t number = delivered + waiting.size();
            waiting.emplace_back();
            lock.unlock();
            std::optional<Outcome> outcome;
            try {
                outcome.emplace(std::in_place_index<0>, work(*job));
            } catch (...) {
                outcome.emplace(std::in_place_index<1>, std::current_exception());
            }
            lock.lock();
            waiting[number - delivered] = std::move(outcome);
            changed.notify_all();
        }
        --running;
        changed.notify_all();
    };
    // Where the system gives fewer threads (an address-space limit), the ones it gave do the
    // work; none at all is the system's error.
    std::vector<std::thread> threads;
    try {
        for (unsigned i = 0; i < workers; ++i)
            threads.emplace_back(worker);
    } catch (const std::system_error&) {
        std::unique_lock lock(mutex);
        running -= unsigned(workers - threads.size());
        if (threads.empty())
            throw;
    }

    std::exception_ptr failure;
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] {
            return (!waiting.empty() && waiting.front()) || (running == 0 && waiting.empty());
        });
        if (waiting.empty())
            break;
        Outcome outcome = std::move(*waiting.front());
        waiting.pop_front();
        ++delivered;
        changed.notify_all();
        lock.unlock();
        try {
            if (const auto* thrown = std::get_if<std::exception_ptr>(&outcome))
                std::rethrow_exception(*thrown);
            deliver(std::get<Result>(outcome));
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure) {
            no_more_jobs = true;
            changed.notify_all();
            changed.wait(lock, [&] { return running == 0; });
            break;
        }
    }
    lock.unlock();
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace brivalo
