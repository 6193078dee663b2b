// Large blocks of the heap given back to the system as soon as they are freed.
#pragma once

namespace platform {

// Blocks of this size and more are mapped on their own, and unmapped when freed.
inline constexpr long kOwnMappingBytes = 256L * 1024;

// The C library serves a block of kOwnMappingBytes or more from a mapping of its own from now
// on, in this process. By default it raises that size up to 32 MB after each such block is
// freed, and then serves the next ones from the threads' heap arenas, which keep them once
// freed: a pool of threads decoding pictures of tens of megabytes each then holds every
// thread's largest picture at once, about twice what the pictures at work need. Mapped on
// their own, they cost a page fault a page, nothing next to decoding them.
void GiveLargeBlocksBackOnFree();

} // namespace platform
