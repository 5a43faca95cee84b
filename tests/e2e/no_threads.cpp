// Preloaded into the trainer by an end-to-end test: no thread can be created, as when the system
// has reached its limit of processes.
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  return EAGAIN;
}
