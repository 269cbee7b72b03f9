#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace divrin::server {

// A fixed set of threads running jobs in the order they were posted. The front end's event
// threads only move bytes; everything that touches the store runs here.
class WorkPool
{
public:
    explicit WorkPool(int threads);
    ~WorkPool();   // runs the jobs still queued, then joins
    WorkPool(const WorkPool &) = delete;
    WorkPool &operator=(const WorkPool &) = delete;

    void post(std::function<void()> job);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace divrin::server
