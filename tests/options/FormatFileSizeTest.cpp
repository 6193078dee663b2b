#include "common/FormatFileSize.h"
#include "platform/ui/ResourceContext.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatFileSizeTest, ThreeSignificantDigitsInStepsOf1024) {
    struct Case {
        int64_t bytes;
        const char* number;
        int unit;
    };
    const Case cases[] = {
        {0, "0", IDS_UNIT_BYTES},
        {999, "999", IDS_UNIT_BYTES},
        // 1000 to 1023 of a unit read as a fraction of the next one, never in exponent form.
        {1000, "0.977", IDS_UNIT_KILOBYTES},
        {1023, "0.999", IDS_UNIT_KILOBYTES},
        {1023 * 1024, "0.999", IDS_UNIT_MEGABYTES},
        {1023 * 1024 + 512, "1", IDS_UNIT_MEGABYTES},
        {1048575, "1", IDS_UNIT_MEGABYTES},
        {1020LL << 20, "0.996", IDS_UNIT_GIGABYTES},
        {999LL << 10, "999", IDS_UNIT_KILOBYTES},
        {1024, "1", IDS_UNIT_KILOBYTES},
        {1536, "1.5", IDS_UNIT_KILOBYTES},
        {245760, "240", IDS_UNIT_KILOBYTES},
        {3 * 1024 * 1024 / 2, "1.5", IDS_UNIT_MEGABYTES},
        {3LL << 30, "3", IDS_UNIT_GIGABYTES},
        // Past the largest unit: a whole number.
        {5LL << 40, "5120", IDS_UNIT_GIGABYTES},
        {1000LL << 30, "1000", IDS_UNIT_GIGABYTES},
        {-5, "-5", IDS_UNIT_BYTES},
        // Exact halves round to even, as the C library's "%.3g" does.
        {1005, "0.981", IDS_UNIT_KILOBYTES},
        {1152, "1.12", IDS_UNIT_KILOBYTES},
        {1664, "1.62", IDS_UNIT_KILOBYTES},
        {1179648, "1.12", IDS_UNIT_MEGABYTES},
    };
    for (const Case& c : cases) {
        QString text = QStringLiteral("former content");
        FormatFileSize(c.bytes, text);
        EXPECT_EQ(text, QLatin1String(c.number) + platform::LoadResString(c.unit)) << c.bytes;
        EXPECT_EQ(FileSizeText(c.bytes), text) << c.bytes;
    }
}

// No size is ever written in exponent form: around each unit's 1000 to 1024 and far beyond the
// largest unit.
TEST(FormatFileSizeTest, NoSizeIsWrittenWithAnExponent) {
    for (int64_t unit : {int64_t{1}, int64_t{1} << 10, int64_t{1} << 20, int64_t{1} << 30}) {
        for (int64_t step = 990 * 16; step <= 1030 * 16; ++step) {
            const int64_t bytes = step * unit / 16;
            const QString text = FileSizeText(bytes);
            EXPECT_FALSE(text.contains("e+")) << bytes << " " << text.toStdString();
        }
    }
    for (int64_t bytes : {int64_t{1} << 40, int64_t{5} << 40, int64_t{999} << 40, INT64_MAX})
        EXPECT_FALSE(FileSizeText(bytes).contains('e')) << bytes;
}

} // namespace
