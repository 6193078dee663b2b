/*
 * Turns the indexes of a packing case into paths, so that the result of PackMessages can be
 * compared with them directly.
 */
#include "tests/mail/PackingCheck.h"

#include "mail/PackMessages.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace mail_testing {

// With two sizes, expected {{1}, {0}} becomes {/f1}, {/f0}. Order counts, and each index must be
// below the number of sizes.
void ExpectPacking(const PackingCase& c) {
    QStringList paths;
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
        paths.append(QStringLiteral("/f%1").arg(i));
    const PackedMessages packed = PackMessages(paths, c.sizes, c.limit);
    std::vector<QStringList> expected;
    for (const std::vector<int>& message : c.expected) {
        QStringList names;
        for (int i : message)
            names.append(paths[i]);
        expected.push_back(names);
    }
    EXPECT_EQ(packed.messages, expected) << c.what;
    QStringList alone;
    for (int i : c.alone)
        alone.append(paths[i]);
    EXPECT_EQ(packed.aloneOverLimit, alone) << c.what;
}

} // namespace mail_testing
