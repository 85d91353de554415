// What tests of a process's limits share: whether the sanitizers are built in
// (their shadow memory makes an address-space limit meaningless), and the
// calling thread's CPU mask narrowed to one CPU for a scope, then put back.
#pragma once

#include <sched.h>

#if defined(__SANITIZE_ADDRESS__)
#define WLRCI_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WLRCI_UNDER_SANITIZER 1
#endif
#endif

// The first CPU of the mask the thread had; ok is false where the mask could
// not be read or set (the test should then fail, not go on).
struct one_cpu_mask {
  cpu_set_t before;
  bool ok = false;
  one_cpu_mask() {
    if (sched_getaffinity(0, sizeof before, &before) != 0) return;
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ok = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~one_cpu_mask() { restore(); }
  bool restore() { return !ok || (ok = false, sched_setaffinity(0, sizeof before, &before) == 0); }
  one_cpu_mask(const one_cpu_mask&) = delete;
  one_cpu_mask& operator=(const one_cpu_mask&) = delete;
};
