// A system that refuses new threads, as one at its limit of processes or out of memory does:
// while a RefuseThreads lives, the process's next `allowed` thread creations succeed and every
// later one fails with EAGAIN. Tests linking this interpose pthread_create for the whole program.
#pragma once

namespace testing_support {

class RefuseThreads {
public:
    explicit RefuseThreads(int allowed);
    ~RefuseThreads();
    RefuseThreads(const RefuseThreads&) = delete;
    RefuseThreads& operator=(const RefuseThreads&) = delete;

    // Creations refused so far.
    int Refused() const;
};

} // namespace testing_support
