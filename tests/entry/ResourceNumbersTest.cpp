// The numbers the module shares with its resource library, written out as literal numbers: a
// translated library keeps them, so a name in the code that drifts to another number (the unit
// words swapped, "240 MB" shown for 240 KB) must fail here, not only in the tables the code and
// the other tests take from the same header.
#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceLibrary.h"
#include "resources/ResourceIds.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>
#include <string>

namespace {

// Holds one string's number twice: as a literal and through the header's constant. Taking both
// from the header would make the comparison hold whatever the constant became.
struct PinnedString {
    int number; // as the resource library holds it
    int named;  // the name the code uses
    // Compared as text with the role that kStrings gives the same number, so a rewording there has
    // to be made here as well.
    const char* role;
};

// One row per string-table entry; a new entry is one more row.
constexpr PinnedString kPinnedStrings[] = {
    {1, IDS_ESTIMATED_SIZE, "options dialog: text before the size of the shrunk photos"},
    {2, IDS_TOTAL_SIZE, "options dialog: text before the size of all attachments"},
    {4, IDS_PROGRESS_WAITING, "progress dialog: before the first video starts"},
    {5, IDS_PROGRESS_FILE, "progress dialog: video %d of %d, its file name"},
    {6, IDS_PROGRESS_MINUTES_LEFT, "progress dialog: the time the batch still needs, %d minutes"},
    {7, IDS_PROGRESS_SECONDS_LEFT, "progress dialog: the time the batch still needs, %d seconds"},
    {8, IDS_FILE_NOT_FOUND, "message: a path that does not exist, the path"},
    {9, IDS_NOT_A_FILE, "message: a folder, pipe or device left out of the mail, the path"},
    {10, IDS_FILE_UNREADABLE, "message: a file that cannot be read left out of the mail, the path"},
    {19, IDS_ONE_MORE_FILE_NOT_FOUND,
     "message: one further missing path (the count, 1), named in the box's details"},
    {20, IDS_MORE_FILES_NOT_FOUND,
     "message: the count of further missing paths, named in the box's details"},
    {21, IDS_FULL_SIZE_INTRO, "message: files going at their original size, the first line"},
    {22, IDS_FULL_SIZE_NO_SPACE, "original size: no room for the copy, the path"},
    {23, IDS_FULL_SIZE_DAMAGED, "original size: a photo that cannot be read or shrunk, the path"},
    {24, IDS_FULL_SIZE_LARGER, "original size: the compressed copy would be larger, the path"},
    {25, IDS_FULL_SIZE_NOT_COMPRESSED,
     "original size: a video that could not be compressed, the path"},
    {26, IDS_FULL_SIZE_NO_FOLDER, "original size: no private temporary folder, the path"},
    {27, IDS_FULL_SIZE_WRITE_FAILED, "original size: the copy could not be written, the path"},
    {28, IDS_FULL_SIZE_STOPPED, "original size: the user stopped the compression, the path"},
    {29, IDS_FULL_SIZE_TOO_LARGE,
     "original size: a photo with more pixels or metadata than can be shrunk, the path"},
    {30, IDS_FULL_SIZE_TOO_MANY_PARTS,
     "original size: a photo made of more tiles than can be shrunk in good time, the path"},
    {31, IDS_FULL_SIZE_LOCATION_KEPT,
     "original size: a photo that goes with its location, the path"},
    {45, IDS_ONE_MORE_IN_DETAILS,
     "a box's last line: one more file (the count, 1), named in the details"},
    {46, IDS_MORE_IN_DETAILS, "a box's last line: the count of more files, named in the details"},
    {50, IDS_MESSAGE_SIZE,
     "options dialog: the size of the whole message for the mail service, %s"},
    {51, IDS_MESSAGE_OVER_LIMIT,
     "options dialog: the size of the whole message, %s, over the mail limit, %s"},
    {52, IDS_MESSAGE_SIZE_PENDING, "options dialog: the message size while it is worked out"},
    {53, IDS_MAIL_OVER_LIMIT, "question: the message, %s, is over the mail limit, %s"},
    {54, IDS_MAIL_ALONE_OVER_LIMIT,
     "question, added: the files over the limit on their own, one name a line, %s"},
    {55, IDS_MAIL_SEVERAL_MESSAGES, "question button: send as several messages, their count"},
    {56, IDS_MAIL_ONE_MESSAGE, "question button: send as one message"},
    {57, IDS_MAIL_PART_SUBJECT, "subject of one of several messages: %d of %d"},
    {58, IDS_MAIL_SEVERAL_OR_ONE, "question, last: several messages or one"},
    {59, IDS_MAIL_SEND_ANYWAY_QUESTION,
     "question, last: one attachment over the limit, send anyway"},
    {60, IDS_MAIL_SEND_ANYWAY, "question button: send the message over the limit"},
    {61, IDS_MAIL_CANCEL, "question button: send nothing"},
    {70, IDS_UNIT_BYTES, "size unit: bytes"},
    {71, IDS_UNIT_KILOBYTES, "size unit: kilobytes"},
    {72, IDS_UNIT_MEGABYTES, "size unit: megabytes"},
    {73, IDS_UNIT_GIGABYTES, "size unit: gigabytes"},
    {75, IDS_MESSAGE_CAPTION, "caption of the module's message boxes"},
    {76, IDS_SIZE_GRIP, "options dialog: the accessible name of its size grip"},
    {61840, IDS_MAIL_LIBRARY_MISSING, "message: the mail hand-off cannot be run at all"},
    {61841, IDS_MAIL_NO_SEND_ENTRY, "message: no mail program to hand the message to"},
    {61842, IDS_MAIL_SEND_FAILED, "message: the mail program failed"},
    {61843, IDS_MAIL_NOT_ATTACHED,
     "message: a file that could not be handed to the mail program, its path"},
};

// The same pair of literal and constant for dialog templates and their controls. Here the text
// only goes into the failure message and is compared with nothing.
struct PinnedNumber {
    int number;
    int named;
    const char* what;
};

// Templates and controls share one list. OK and Cancel do not clash with strings 1 and 2, which
// stand in the other list and are looked up in another table.
constexpr PinnedNumber kPinnedTemplatesAndControls[] = {
    {101, IDD_ATTACH_OPTIONS, "options dialog"},
    {104, IDD_COMPRESS_PROGRESS, "progress dialog"},
    {1, IDOK, "OK"},
    {2, IDCANCEL, "Cancel"},
    {1000, IDC_RESIZE_PHOTOS, "check box: shrink the photos"},
    {1001, IDC_PRESETS, "resolution presets"},
    {1002, IDC_COMPRESS_VIDEOS, "check box: compress the videos"},
    {1004, IDC_TOTAL_SIZE, "total size"},
    {1005, IDC_ESTIMATED_SIZE, "estimated size"},
    {1006, IDC_OPTIONS_AREA, "options area"},
    {1012, IDC_FILE_LIST, "attachment list"},
    {1020, IDC_REMOVE_LOCATION, "check box: remove the location from the shrunk photos"},
    {1021, IDC_MESSAGE_SIZE, "size of the whole message"},
    {6008, IDC_PROGRESS_BAR, "progress bar"},
    {6009, IDC_PROGRESS_FILE, "progress status"},
    {6010, IDC_PROGRESS_PERCENT, "progress per cent"},
    {6011, IDC_PROGRESS_TIME_LEFT, "time left"},
    {6012, IDC_PROGRESS_STOP, "stop button"},
};

// Walks kStrings from the front and returns the first entry with the number, so of two entries
// with one number the second would not be seen. The pointer leads into the table itself and must
// not be freed; it is null when no entry has the number.
const resource_ids::StringId* Named(int number) {
    for (const resource_ids::StringId& entry : resource_ids::kStrings)
        if (entry.id == number)
            return &entry;
    return nullptr;
}

// Checks both directions: the rows against the table and the library, then the table's entries
// against the rows. For the row with 4, IDS_PROGRESS_WAITING must be 4, Named(4) must give an
// entry with the row's role, and the library must have a text for 4.
TEST(ResourceNumbersTest, EveryStringKeepsItsNumberAndRole) {
    for (const PinnedString& pinned : kPinnedStrings) {
        // Adds the role to the failures of this round; the comparison right below has no message
        // of its own.
        SCOPED_TRACE(pinned.role);
        EXPECT_EQ(pinned.named, pinned.number);
        const resource_ids::StringId* entry = Named(pinned.number);
        // Has to be an ASSERT, because the next check reads through entry. It ends the whole test,
        // so the rows after a missing one are not looked at in that run.
        ASSERT_NE(entry, nullptr) << "string " << pinned.number << " is not in the table";
        EXPECT_EQ(std::string(entry->role), pinned.role) << "string " << pinned.number;
        // Asks by the literal number, not the constant, so a constant that drifted cannot lead
        // this check to another text. An empty text counts as missing.
        EXPECT_FALSE(platform::LoadResString(pinned.number).isEmpty())
            << "string " << pinned.number << " is not in the built library";
    }
    // Nothing the code names is left unpinned.
    QSet<int> pinnedNumbers;
    for (const PinnedString& pinned : kPinnedStrings)
        pinnedNumbers.insert(pinned.number);
    for (const resource_ids::StringId& entry : resource_ids::kStrings)
        EXPECT_TRUE(pinnedNumbers.contains(entry.id))
            << "string " << entry.id << " (" << entry.role << ") has no row here";
}

// The unit words are told apart by their text, so a swap inside the string tables shows too.
TEST(ResourceNumbersTest, TheUnitWordsStandAtTheirNumbersInEveryLanguage) {
    // The space in front belongs to the text: a table that holds "KB" without it fails. Both
    // languages are held to the same three words.
    const struct {
        int number;
        const char* text;
    } units[] = {{71, " KB"}, {72, " MB"}, {73, " GB"}};
    // The tables are read from the source tree and parsed here, not asked of the loaded library,
    // so both languages are checked in one run.
    for (const char* file : {"strings.txt", "de/strings.txt"}) {
        QFile source(QStringLiteral(OSTREL_SOURCE_DIR "/resources/") + QLatin1String(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file;
        const auto table = platform::ParseStringTable(QString::fromUtf8(source.readAll()));
        // value() gives an empty string for a number the table lacks, which differs from these
        // texts and so fails too.
        for (const auto& unit : units)
            EXPECT_EQ(table.value(unit.number).toStdString(), unit.text)
                << file << ": string " << unit.number;
    }
}

TEST(ResourceNumbersTest, EveryTemplateAndControlKeepsItsNumber) {
    QSet<int> pinnedNumbers;
    for (const PinnedNumber& pinned : kPinnedTemplatesAndControls) {
        // The set alone would miss a drift onto a number that has a row: were IDC_TOTAL_SIZE to
        // become 1005, the set would still hold 1005 from the estimated size, and in this test
        // only this comparison would fail.
        EXPECT_EQ(pinned.named, pinned.number) << pinned.what;
        pinnedNumbers.insert(pinned.number);
    }
    // Now from the tables to the rows: a template or control added there needs a row here. A
    // number used in several templates needs just one.
    for (const resource_ids::DialogId& dialog : resource_ids::kDialogs) {
        EXPECT_TRUE(pinnedNumbers.contains(dialog.id)) << "template " << dialog.id;
        for (const resource_ids::ControlId& control : dialog.controls)
            EXPECT_TRUE(pinnedNumbers.contains(control.id))
                << "template " << dialog.id << ", control " << control.id << " has no row here";
    }
}

} // namespace
