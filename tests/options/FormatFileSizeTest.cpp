/*
 * Checks that a byte count is written with three significant digits in the largest unit it fills,
 * from bytes up to gigabytes, and that FormatFileSize and FileSizeText agree on it.
 */
#include "options/FormatFileSize.h"
#include "platform/ui/ResourceContext.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatFileSizeTest, ThreeSignificantDigitsInStepsOf1024) {
    struct Case {
        int64_t bytes;
        const char* number;
        int unit;
    };
    // 1000 is below 1024 and stays in bytes, but needs four digits, hence the exponent. Gigabytes
    // are the top unit, so 5 x 2^40 becomes 5120 of them.
    const Case cases[] = {
        {0, "0", IDS_UNIT_BYTES},
        {999, "999", IDS_UNIT_BYTES},
        {1000, "1e+03", IDS_UNIT_BYTES},
        {1023, "1.02e+03", IDS_UNIT_BYTES},
        {1024, "1", IDS_UNIT_KILOBYTES},
        {1536, "1.5", IDS_UNIT_KILOBYTES},
        {245760, "240", IDS_UNIT_KILOBYTES},
        {3 * 1024 * 1024 / 2, "1.5", IDS_UNIT_MEGABYTES},
        {3LL << 30, "3", IDS_UNIT_GIGABYTES},
        {5LL << 40, "5.12e+03", IDS_UNIT_GIGABYTES},
        {-5, "-5", IDS_UNIT_BYTES},
        // Exact halves round to even, as the C library's "%.3g" does.
        {1005, "1e+03", IDS_UNIT_BYTES},
        {1152, "1.12", IDS_UNIT_KILOBYTES},
        {1664, "1.62", IDS_UNIT_KILOBYTES},
        {1179648, "1.12", IDS_UNIT_MEGABYTES},
    };
    for (const Case& c : cases) {
        // Shows that the old text is replaced, not added to.
        QString text = QStringLiteral("former content");
        FormatFileSize(c.bytes, text);
        EXPECT_EQ(text, QLatin1String(c.number) + platform::LoadResString(c.unit)) << c.bytes;
        EXPECT_EQ(FileSizeText(c.bytes), text) << c.bytes;
    }
}

} // namespace
