// SPDX-License-Identifier: Zlib
// The few OpenMP entry points libimagequant's archive calls, run on one
// thread: linked into the static quorvel-preview and quorvel-pictures in
// place of libgomp, whose static form pulls in dlopen. Quantising a
// sheet's colours is a small job. C++ with C names, so that a game without
// a C compiler that builds Quorvel inside its own build links them too.
extern "C" {

int omp_get_max_threads(void) { return 1; }
int omp_get_num_threads(void) { return 1; }
int omp_get_thread_num(void) { return 0; }

// The region's body, run once on this thread (the signature is libgomp's).
void GOMP_parallel(void (*fn)(void *), void *data, unsigned num_threads, unsigned flags)
{
  (void)num_threads;
  (void)flags;
  fn(data);
}

void GOMP_atomic_start(void) {}
void GOMP_atomic_end(void) {}

}
