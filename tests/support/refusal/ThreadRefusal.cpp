#include "tests/support/refusal/ThreadRefusal.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr int kUnlimited = -1;
std::atomic<int> g_nAllowed{kUnlimited};
std::atomic<int> g_nRefused{0};

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFunction RealCreate() {
    static const auto real = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

// Takes one creation from the allowance; false when none is left.
bool TakeOne() {
    int allowed = g_nAllowed.load();
    while (allowed != kUnlimited) {
        if (allowed == 0)
            return false;
        if (g_nAllowed.compare_exchange_weak(allowed, allowed - 1))
            return true;
    }
    return true;
}

} // namespace

// Exported, so that the C++ library's own thread starts come here too.
extern "C" __attribute__((visibility("default"))) int
pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
               void* argument) {
    if (!TakeOne()) {
        ++g_nRefused;
        return EAGAIN;
    }
    return RealCreate()(thread, attributes, start, argument);
}

namespace testing_support {

RefuseThreads::RefuseThreads(int allowed) {
    RealCreate(); // looked up before any refusal
    g_nRefused = 0;
    g_nAllowed = allowed;
}

RefuseThreads::~RefuseThreads() {
    g_nAllowed = kUnlimited;
}

int RefuseThreads::Refused() const {
    return g_nRefused.load();
}

} // namespace testing_support
