// Replaces malloc and friends with counting wrappers around glibc's own allocator.
#include "alloc_counter.h"

#include <atomic>
#include <cstring>
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
// Live bytes as reported by malloc_usable_size, which can exceed the size asked for, so totals are
// of usable block sizes.
std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

void add(void* p) {
    if (p == nullptr) return;
    const std::size_t now = in_use += malloc_usable_size(p);
    std::size_t old = peak.load();
    // compare_exchange_weak reloads old on failure, so the loop ends once peak holds now or a
    // larger value stored by another thread; e.g. peak 100 and now 150 stores 150.
    while (now > old && !peak.compare_exchange_weak(old, now)) {
    }
}
void sub(void* p) {
    if (p != nullptr) in_use -= malloc_usable_size(p);
}
} // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    add(p);
    return p;
}
void* calloc(size_t a, size_t b) {
    void* p = __libc_calloc(a, b);
    add(p);
    return p;
}
void* realloc(void* old, size_t n) {
    // Subtracted before the call, since a successful realloc may free old.
    sub(old);
    void* p = __libc_realloc(old, n);
    // On failure with n > 0 the old block is still live and is counted back; with n == 0 and a
    // null result nothing is added.
    add(p != nullptr ? p : (n == 0 ? nullptr : old));
    return p;
}
void* aligned_alloc(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    add(p);
    return p;
}
void* memalign(size_t alignment, size_t n) {
    return aligned_alloc(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = aligned_alloc(alignment, n);
    if (p == nullptr) return 12; // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) {
    sub(p);
    __libc_free(p);
}
}

namespace bench {
void reset_peak() {
    peak = in_use.load();
}
std::size_t bytes_in_use() {
    return in_use.load();
}
std::size_t peak_bytes() {
    return peak.load();
}
} // namespace bench
