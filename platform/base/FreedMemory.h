#pragma once

namespace platform {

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

} // namespace platform
