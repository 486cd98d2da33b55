// SPDX-License-Identifier: Zlib
// A step's independent pieces spread over the cores: the jobs are plain
// records, each taken by a thread of its own, or by the calling thread
// when no thread can be started (short of memory, or a system without
// POSIX threads): the same work, one piece after another.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#if !defined(_WIN32) || defined(__MINGW32__)
#include <pthread.h>
#define PV_THREADS 1
#endif

// How many threads a step of `items` pieces is worth: no more than the
// machine has, nor than the pieces, nor than 8 (past that, starting them
// costs more than it wins on a preview).
inline size_t pv_threads_for(size_t items)
{
  size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max<size_t>(1, std::min({cores, items, size_t{8}}));
}

struct pv_thread {
#ifdef PV_THREADS
  pthread_t id;
#endif
  bool started = false;
};

template <class Job, void (*work)(Job *)>
void *pv_thread_main(void *job)
{
  work(static_cast<Job *>(job));
  return nullptr;
}

// Runs `work(job)` on a thread of its own, else at once.
template <class Job, void (*work)(Job *)>
void pv_start(pv_thread *t, Job *job)
{
  t->started = false;
#ifdef PV_THREADS
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    // The steps keep their data on the heap: a small stack will do.
    pthread_attr_setstacksize(&attr, size_t{1} << 20);
    t->started = pthread_create(&t->id, &attr, pv_thread_main<Job, work>, job) == 0;
    pthread_attr_destroy(&attr);
  }
#endif
  if (!t->started)
    work(job);
}

inline void pv_join(pv_thread *t)
{
#ifdef PV_THREADS
  if (t->started)
    pthread_join(t->id, nullptr);
#endif
  t->started = false;
}

template <class Job, void (*work)(Job *)>
void pv_run_jobs(std::vector<Job> *jobs)
{
  std::vector<pv_thread> threads(jobs->size());
  for (size_t i = 1; i < jobs->size(); i++)
    pv_start<Job, work>(&threads[i], &(*jobs)[i]);
  if (!jobs->empty())
    work(&(*jobs)[0]);
  for (pv_thread &t : threads)
    pv_join(&t);
}
