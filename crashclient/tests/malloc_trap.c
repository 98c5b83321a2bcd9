/* Preloaded into crash-demo by the crash tests: every allocation goes to
   the C library's allocator until crash-demo arms the trap just before it
   crashes; from then on any allocation or release ends the process with
   status 99, so a dump can only appear if the crash handling never used
   the heap. */
#include <stddef.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

static volatile int armed;

static void Caught(void) {
  static const char message[] = "malloc_trap: the heap was used after the crash\n";
  (void)!write(2, message, sizeof(message) - 1);
  _exit(99);
}

void faultpost_test_arm_malloc_trap(void) { armed = 1; }

void* malloc(size_t size) {
  if (armed) Caught();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (armed) Caught();
  return __libc_calloc(count, size);
}

void* realloc(void* old, size_t size) {
  if (armed) Caught();
  return __libc_realloc(old, size);
}

void* memalign(size_t alignment, size_t size) {
  if (armed) Caught();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = memalign(alignment, size);
  if (!p) return 12;
  *out = p;
  return 0;
}

void free(void* p) {
  if (armed && p) Caught();
  __libc_free(p);
}
