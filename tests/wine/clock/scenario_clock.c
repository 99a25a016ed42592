/* The scenario clock under Wine: preloaded into every Linux process of a
 * scenario's run, it starts the wall clock (CLOCK_REALTIME and what reads it)
 * of each process at AVDEF_CLOCK_START (seconds since 1970) when the process
 * first reads it, and the clock runs on from there; every other clock is left
 * alone, so that Wine's timed waits and file times stay real.
 *
 * Built once per architecture: a 32-bit program under WoW64 runs in Wine's
 * i386 loader, whose 64-bit time calls (__clock_gettime64 and kin) a preloaded
 * libfaketime does not catch, and whose libfaketime shares a semaphore with
 * the 64-bit loader that started it, laid out for the other architecture
 * (the 32-bit side then waits on it for ever). This library shares nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static int is_wall_clock(clockid_t clock) { return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE; }

static void* next_symbol(const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  if (symbol == NULL) abort();
  return symbol;
}

/* How far the process's wall clock is moved, fixed by its first reading of
 * it: a process spends a second or more of a loaded machine in Wine's start-up
 * before the program in it reads the clock, and a run must start at the
 * scenario's second. */
static long long offset_seconds;
static int offset_state; /* 0: not fixed yet, 1: fixed (or no AVDEF_CLOCK_START) */

static long long offset_for(long long real_seconds) {
  if (__atomic_load_n(&offset_state, __ATOMIC_ACQUIRE) == 0) {
    const char* start = getenv("AVDEF_CLOCK_START");
    long long offset = start != NULL ? strtoll(start, NULL, 10) - real_seconds : 0;
    /* Two threads reading first agree to within the second; one of them wins. */
    long long expected = 0;
    (void)__atomic_compare_exchange_n(&offset_seconds, &expected, offset, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    __atomic_store_n(&offset_state, 1, __ATOMIC_RELEASE);
  }
  return __atomic_load_n(&offset_seconds, __ATOMIC_ACQUIRE);
}

/* The calls with the native time_t; on i386, the 64-bit-time ones beside
 * them, whose structures the C library's headers do not name. */
int clock_gettime(clockid_t clock, struct timespec* ts) {
  static int (*real)(clockid_t, struct timespec*);
  if (real == NULL) real = (int (*)(clockid_t, struct timespec*))next_symbol("clock_gettime");
  const int result = real(clock, ts);
  if (result == 0 && is_wall_clock(clock)) ts->tv_sec += (time_t)offset_for(ts->tv_sec);
  return result;
}

int gettimeofday(struct timeval* restrict tv, void* restrict tz) {
  static int (*real)(struct timeval*, void*);
  if (real == NULL) real = (int (*)(struct timeval*, void*))next_symbol("gettimeofday");
  const int result = real(tv, tz);
  if (result == 0) tv->tv_sec += (time_t)offset_for(tv->tv_sec);
  return result;
}

time_t time(time_t* out) {
  static time_t (*real)(time_t*);
  if (real == NULL) real = (time_t (*)(time_t*))next_symbol("time");
  time_t now = real(NULL);
  if (now != (time_t)-1) now += (time_t)offset_for(now);
  if (out != NULL) *out = now;
  return now;
}

#ifdef __i386__
struct timespec64 {
  long long sec;
  long nsec;
  long padding;
};
struct timeval64 {
  long long sec;
  long long usec;
};

int __clock_gettime64(clockid_t clock, struct timespec64* ts) {
  static int (*real)(clockid_t, struct timespec64*);
  if (real == NULL) real = (int (*)(clockid_t, struct timespec64*))next_symbol("__clock_gettime64");
  const int result = real(clock, ts);
  if (result == 0 && is_wall_clock(clock)) ts->sec += offset_for(ts->sec);
  return result;
}

int __gettimeofday64(struct timeval64* tv, void* tz) {
  static int (*real)(struct timeval64*, void*);
  if (real == NULL) real = (int (*)(struct timeval64*, void*))next_symbol("__gettimeofday64");
  const int result = real(tv, tz);
  if (result == 0 && tv != NULL) tv->sec += offset_for(tv->sec);
  return result;
}

long long __time64(long long* out) {
  static long long (*real)(long long*);
  if (real == NULL) real = (long long (*)(long long*))next_symbol("__time64");
  long long now = real(NULL);
  if (now != -1) now += offset_for(now);
  if (out != NULL) *out = now;
  return now;
}
#endif
