#pragma once

namespace platform {

// Has the C library give every large block (a picture's pixels, an encoder's frames) its own
// mapping, returned to the system as soon as it is freed, instead of carving it from the
// per-thread arenas, where the pieces that stay in use pin the pages around them: a call that
// decodes photos on many threads would otherwise leave the host holding tens of megabytes it
// no longer uses. Set once for the process, at the first call; small blocks are not affected.
void KeepLargeBlocksOutOfArenas();

// Hands the memory the C library holds free back to the system. A call frees what it decoded
// and encoded, but the allocator keeps freed blocks in each thread's arena for reuse, and a host
// that runs for days would keep the peak of its largest send. Held for a scope: the memory goes
// back when the scope ends, after everything made inside it is gone.
class ReturnFreedMemoryAtEnd {
public:
    ReturnFreedMemoryAtEnd() = default;
    ~ReturnFreedMemoryAtEnd();
    ReturnFreedMemoryAtEnd(const ReturnFreedMemoryAtEnd&) = delete;
    ReturnFreedMemoryAtEnd& operator=(const ReturnFreedMemoryAtEnd&) = delete;
};

// Gives what the heap arenas keep free back to the system now, unless another thread is doing
// so: one giving back covers every thread's arena, and walks every arena and flushes every core's
// address cache, so threads that each gave back in turn would cost far more than the memory is
// worth.
void GiveBackFreedMemory();

} // namespace platform
