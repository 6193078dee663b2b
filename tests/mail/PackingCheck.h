// One case of packing attachments into messages, checked against PackMessages: file sizes in
// bytes, the limit, and the messages and lone files expected, as indexes into the sizes.
#pragma once

#include <cstdint>
#include <vector>

namespace mail_testing {

struct PackingCase {
    const char* what;
    std::vector<int64_t> sizes;
    int64_t limit;
    std::vector<std::vector<int>> expected;
    std::vector<int> alone;
};

// Packs files /f0, /f1, ... of the case's sizes and expects its messages and lone files.
void ExpectPacking(const PackingCase& c);

} // namespace mail_testing
