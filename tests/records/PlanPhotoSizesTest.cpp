// Size planning over real photos: the target size of each photo for the selected preset, the
// estimate and its text.
#include "common/FormatFileSize.h"
#include "photo/FitIntoBox.h"
#include "photo/PhotoLibrary.h"
#include "platform/ui/ResourceContext.h"
#include "tests/pixkit/TestPictures.h"
#include "tests/records/RecordsFixture.h"

#include <QFile>
#include <gtest/gtest.h>
#include <iterator>

using pixkit_testing::WritePicture;
using records_testing::Records;

namespace {

// The presets as the dialog offers them when the photos fill them all; index selects one.
void SelectPreset(CAttachOptionsDlg& dlg, int index) {
    for (int i = 0; i < kMaxPresets; ++i) {
        dlg.m_nPresetWidths[i] = g_nPresetWidths[i];
        dlg.m_nPresetHeights[i] = g_nPresetHeights[i];
    }
    dlg.m_nPresetCount = kMaxPresets;
    // Stored unchecked, so -1 passes straight through and stands for no preset selected.
    dlg.m_nPresetIndex = index;
}

// Finds a preset by its size, so a test need not rely on its place in the tables. An unknown size
// gives -1, which SelectPreset would take as no selection.
int PresetIndex(int width, int height) {
    for (int i = 0; i < kMaxPresets; ++i)
        if (g_nPresetWidths[i] == width && g_nPresetHeights[i] == height)
            return i;
    return -1;
}

// The number comes in as ready text, not worked out here, so the expected string does not lean on
// the formatting under test.
QString EstimateText(const char* number, int unit) {
    return platform::LoadResString(IDS_ESTIMATED_SIZE) + number + platform::LoadResString(unit);
}

} // namespace

TEST(FitIntoBoxTest, EachPhotoIsFittedIntoTheBoxByItsRatios) {
    struct Case {
        int width, height, boxWidth, boxHeight, targetWidth, targetHeight;
    };
    // Expected sizes are cut, not rounded: 3000x2000 at width 800 gives 533.3, so 533, and 641x481
    // at height 480 gives 639.7, so 639. The 1044x1080 row also pins the order of the arithmetic:
    // 240 * 1044 / 1080 is exactly 232, while dividing by the ratio lands just below and is cut to
    // 231. Slivers would be cut to 0 (4000x4 gives 0.32 rows) and are held at 1.
    const Case cases[] = {
        {1600, 1200, 640, 480, 640, 480},  // same ratio
        {1200, 1600, 1024, 768, 576, 768}, // portrait: fitted by its height
        {3000, 2000, 800, 600, 800, 533},  // wider than the box
        {600, 900, 800, 600, 400, 600},    // the width fits, the height does not
        {500, 400, 640, 480, 500, 400},    // fits: never enlarged
        {641, 481, 640, 480, 639, 480},    // just taller than 4:3
        {1044, 1080, 320, 240, 231, 240},  // 240 / (1080 / 1044) is just below 232
        {2048, 1536, 1024, 768, 1024, 768}, {4000, 4, 320, 240, 320, 1}, // a sliver keeps one row
        {3, 5000, 320, 240, 1, 240},                                     // and one column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " into " << c.boxWidth << "x" << c.boxHeight);
        const PhotoSize target = FitIntoBox(c.width, c.height, c.boxWidth, c.boxHeight);
        EXPECT_EQ(target.nWidth, c.targetWidth);
        EXPECT_EQ(target.nHeight, c.targetHeight);
    }
}

TEST(PlanPhotoSizesTest, EachPhotoGetsItsFitAndTheEstimateCountsTheirPixels) {
    Records f;
    const struct {
        const char* name;
        int width, height, targetWidth, targetHeight;
    } photos[] = {
        {"same-ratio.jpg", 2048, 1536, 1024, 768},
        {"portrait.jpg", 1200, 1600, 576, 768},
        {"fits.jpg", 641, 481, 641, 481},
    };
    QStringList paths;
    for (const auto& photo : photos) {
        paths.append(f.Path(photo.name));
        WritePicture(paths.last(), photo.width, photo.height);
    }
    // The dialog belongs to f: the reference dies with f or with its next Build.
    CAttachOptionsDlg& dlg = f.Build(paths, {}, {});
    // The loop below indexes photos and records together, so their counts must agree first.
    ASSERT_EQ(dlg.m_arrPhotos.size(), std::size(photos));
    SelectPreset(dlg, PresetIndex(1024, 768));

    dlg.PlanPhotoSizes();
    for (std::size_t i = 0; i < std::size(photos); ++i) {
        EXPECT_EQ(dlg.m_arrPhotos[i].nTargetWidth, photos[i].targetWidth) << photos[i].name;
        EXPECT_EQ(dlg.m_arrPhotos[i].nTargetHeight, photos[i].targetHeight) << photos[i].name;
    }
    // (786432 + 442368 + 308321) * 0.8 = 1229696.8, cut to whole bytes.
    EXPECT_EQ(dlg.m_nEstimatedSize, 1229696);
}

TEST(PlanPhotoSizesTest, TheEstimateTextIsStringOneFollowedByTheSizeText) {
    struct Case {
        int width, height, preset;
        const char* number;
        int unit;
    };
    // Sizes are 0.8 bytes a target pixel, cut to whole bytes, then shown in units of 1024: 1024 *
    // 768 * 0.8 = 629145.6, so 629145 bytes, or 614.4 kilobytes, shown as 614. The first and last
    // rows share the number 240, so only the unit tells them apart.
    const Case cases[] = {
        {1600, 1200, 1, "240", IDS_UNIT_KILOBYTES}, // 245760 bytes
        {2048, 1536, 3, "614", IDS_UNIT_KILOBYTES}, // 629145 bytes
        {500, 400, 1, "156", IDS_UNIT_KILOBYTES},   // 160000 bytes: fits, still counted
        {300, 1, 0, "240", IDS_UNIT_BYTES},         // 300 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Records f;
        WritePicture(f.Path("photo.jpg"), c.width, c.height);
        CAttachOptionsDlg& dlg = f.Build({f.Path("photo.jpg")}, {}, {});
        SelectPreset(dlg, c.preset);
        dlg.PlanPhotoSizes();
        EXPECT_EQ(dlg.m_strEstimatedSize, EstimateText(c.number, c.unit))
            << qPrintable(dlg.m_strEstimatedSize);
    }
}

TEST(PlanPhotoSizesTest, ASecondRunReplacesTargetsEstimateAndText) {
    Records f;
    WritePicture(f.Path("a.jpg"), 1600, 1200);
    WritePicture(f.Path("b.jpg"), 1200, 1600);
    CAttachOptionsDlg& dlg = f.Build({f.Path("a.jpg"), f.Path("b.jpg")}, {}, {});

    // The larger box goes first: 1600x1200 fits whole and 1200x1600 becomes 900x1200, giving
    // 2400000 bytes. Were the second run to add to this instead of starting over, it would end at
    // 2496000, not 96000.
    SelectPreset(dlg, 4);
    dlg.PlanPhotoSizes();
    EXPECT_EQ(dlg.m_nEstimatedSize, static_cast<int64_t>((1600 * 1200 + 900 * 1200) * 0.8));

    SelectPreset(dlg, 0);
    dlg.PlanPhotoSizes();
    EXPECT_EQ(dlg.m_arrPhotos[0].nTargetWidth, 320);
    EXPECT_EQ(dlg.m_arrPhotos[0].nTargetHeight, 240);
    EXPECT_EQ(dlg.m_arrPhotos[1].nTargetWidth, 180);
    EXPECT_EQ(dlg.m_arrPhotos[1].nTargetHeight, 240);
    EXPECT_EQ(dlg.m_nEstimatedSize, 96000); // (76800 + 43200) * 0.8
    // 96000 / 1024 = 93.75, shown with one decimal, where the three-digit values above have none.
    EXPECT_EQ(dlg.m_strEstimatedSize, EstimateText("93.8", IDS_UNIT_KILOBYTES))
        << qPrintable(dlg.m_strEstimatedSize);
}

TEST(PlanPhotoSizesTest, APhotoThatNoLongerLoadsKeepsItsTargetAndAddsNothing) {
    Records f;
    WritePicture(f.Path("stays.jpg"), 1024, 768);
    WritePicture(f.Path("goes.jpg"), 800, 600);
    CAttachOptionsDlg& dlg = f.Build({f.Path("stays.jpg"), f.Path("goes.jpg")}, {}, {});

    SelectPreset(dlg, 1);
    dlg.PlanPhotoSizes();
    // The second run needs an old target to keep, so the test stops here if the first run set
    // none.
    ASSERT_EQ(dlg.m_arrPhotos[1].nTargetWidth, 640);
    // Removed only after the dialog holds its record: the record stays in the list, and the next
    // plan meets a photo it cannot load.
    ASSERT_TRUE(QFile::remove(f.Path("goes.jpg")));

    SelectPreset(dlg, 0);
    dlg.PlanPhotoSizes();
    EXPECT_EQ(dlg.m_arrPhotos[0].nTargetWidth, 320);
    EXPECT_EQ(dlg.m_arrPhotos[0].nTargetHeight, 240);
    // Still the fit from preset 1; preset 0 would have made 800x600 into 320x240.
    EXPECT_EQ(dlg.m_arrPhotos[1].nTargetWidth, 640);
    EXPECT_EQ(dlg.m_arrPhotos[1].nTargetHeight, 480);
    EXPECT_EQ(dlg.m_nEstimatedSize, 61440); // 320 * 240 * 0.8: the missing photo adds nothing

    // Once no photo loads, the estimate is zero bytes.
    ASSERT_TRUE(QFile::remove(f.Path("stays.jpg")));
    // Preset 0 is still selected, so this run does plan: it writes a zero estimate with its number
    // and unit, and the targets of the run before remain.
    dlg.PlanPhotoSizes();
    EXPECT_EQ(dlg.m_nEstimatedSize, 0);
    EXPECT_EQ(dlg.m_strEstimatedSize, EstimateText("0", IDS_UNIT_BYTES));
    EXPECT_EQ(dlg.m_arrPhotos[0].nTargetWidth, 320);
}

TEST(PlanPhotoSizesTest, WithNoPresetSelectedNothingChanges) {
    Records f;
    WritePicture(f.Path("photo.jpg"), 800, 600);
    CAttachOptionsDlg& dlg = f.Build({f.Path("photo.jpg")}, {}, {});
    SelectPreset(dlg, -1);
    dlg.PlanPhotoSizes();
    EXPECT_EQ(dlg.m_arrPhotos[0].nTargetWidth, 0);
    EXPECT_EQ(dlg.m_nEstimatedSize, 0);
    // The label stands alone, without number or unit, unlike the "0" bytes shown when a preset is
    // selected but no photo loads.
    EXPECT_EQ(dlg.m_strEstimatedSize, platform::LoadResString(IDS_ESTIMATED_SIZE));
}
