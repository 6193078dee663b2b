// Every number the module shares with its resource library (OstrelU.rpk): the string-table
// entries, the dialog templates and the numbered controls in them, each with its role. A
// translated library keeps these numbers; the resource test walks the tables at the end.
#pragma once

#include "platform/ui/ControlId.h"

#include <span>

// String-table entries.
inline constexpr int IDS_ESTIMATED_SIZE = 1;
// The text only; the label that shows it is a control with a number of its own, IDC_TOTAL_SIZE
// (1004).
inline constexpr int IDS_TOTAL_SIZE = 2;
inline constexpr int IDS_PROGRESS_WAITING = 4;
// Takes three values: the video's position, the count of videos and the file name.
inline constexpr int IDS_PROGRESS_FILE = 5;
// The time the batch still needs: in minutes, in seconds.
inline constexpr int IDS_PROGRESS_MINUTES_LEFT = 6;
// Takes a count of seconds where the entry above takes minutes, so the caller must choose the
// entry to match the unit it passes.
inline constexpr int IDS_PROGRESS_SECONDS_LEFT = 7;
// This entry and the next two each take the path they report, so their texts need a place for it.
inline constexpr int IDS_FILE_NOT_FOUND = 8;
inline constexpr int IDS_NOT_A_FILE = 9;
inline constexpr int IDS_FILE_UNREADABLE = 10;
// The count of further missing paths: one, and more than one.
inline constexpr int IDS_ONE_MORE_FILE_NOT_FOUND = 19;
// Kept apart from the entry for one so that a translation can word singular and plural on their
// own; both take the count.
inline constexpr int IDS_MORE_FILES_NOT_FOUND = 20;
// The box of files going at their original size: its first line, then one reason per file.
inline constexpr int IDS_FULL_SIZE_INTRO = 21;
// From here to IDS_FULL_SIZE_LOCATION_KEPT each entry is one reason and takes the path of the file
// it speaks of. A new reason should take the path too, to fit the same list.
inline constexpr int IDS_FULL_SIZE_NO_SPACE = 22;
inline constexpr int IDS_FULL_SIZE_DAMAGED = 23;
inline constexpr int IDS_FULL_SIZE_LARGER = 24;
inline constexpr int IDS_FULL_SIZE_NOT_COMPRESSED = 25;
inline constexpr int IDS_FULL_SIZE_NO_FOLDER = 26;
inline constexpr int IDS_FULL_SIZE_WRITE_FAILED = 27;
inline constexpr int IDS_FULL_SIZE_STOPPED = 28;
// About the photo itself, its pixels or metadata; a lack of room for the copy is
// IDS_FULL_SIZE_NO_SPACE.
inline constexpr int IDS_FULL_SIZE_TOO_LARGE = 29;
inline constexpr int IDS_FULL_SIZE_TOO_MANY_PARTS = 30;
inline constexpr int IDS_FULL_SIZE_LOCATION_KEPT = 31;
// A box's last line when the rest of its list is in the details: one more, and more.
inline constexpr int IDS_ONE_MORE_IN_DETAILS = 45;
// Takes the count of files left to the details, as the singular entry above takes its 1.
inline constexpr int IDS_MORE_IN_DETAILS = 46;
inline constexpr int IDS_MESSAGE_SIZE = 50;
// Takes two sizes, first the message and then the limit. Both are %s, so a swap would still format
// but read wrongly.
inline constexpr int IDS_MESSAGE_OVER_LIMIT = 51;
// Stands in for the two entries above while no size is known yet, so it takes no value.
inline constexpr int IDS_MESSAGE_SIZE_PENDING = 52;
// The question put before sending, with the same two sizes in the same order as
// IDS_MESSAGE_OVER_LIMIT, which belongs to the options dialog.
inline constexpr int IDS_MAIL_OVER_LIMIT = 53;
// Added to the question above when files exceed the limit on their own; its one %s receives all
// their names, one a line.
inline constexpr int IDS_MAIL_ALONE_OVER_LIMIT = 54;
// A button's text that takes the number of messages.
inline constexpr int IDS_MAIL_SEVERAL_MESSAGES = 55;
inline constexpr int IDS_MAIL_ONE_MESSAGE = 56;
// Takes the part's position and then the number of parts, such as 2 of 3.
inline constexpr int IDS_MAIL_PART_SUBJECT = 57;
inline constexpr int IDS_MAIL_SEVERAL_OR_ONE = 58;
// A message of one attachment over the limit: the question, its buttons.
inline constexpr int IDS_MAIL_SEND_ANYWAY_QUESTION = 59;
inline constexpr int IDS_MAIL_SEND_ANYWAY = 60;
inline constexpr int IDS_MAIL_CANCEL = 61;
// The unit words; each carries its own separator (" KB").
inline constexpr int IDS_UNIT_BYTES = 70;
// Because the space is part of the word, code joins number and unit directly; adding another space
// would double it.
inline constexpr int IDS_UNIT_KILOBYTES = 71;
inline constexpr int IDS_UNIT_MEGABYTES = 72;
inline constexpr int IDS_UNIT_GIGABYTES = 73;
inline constexpr int IDS_MESSAGE_CAPTION = 75;
// What a screen reader calls the options dialog's size grip.
inline constexpr int IDS_SIZE_GRIP = 76;
// The four mail errors sit in a number range far from the other entries. They are looked up in the
// same table, so they must not repeat a number used above.
inline constexpr int IDS_MAIL_LIBRARY_MISSING = 61840;
inline constexpr int IDS_MAIL_NO_SEND_ENTRY = 61841;
inline constexpr int IDS_MAIL_SEND_FAILED = 61842;
inline constexpr int IDS_MAIL_NOT_ATTACHED = 61843;

// Dialog templates.
inline constexpr int IDD_ATTACH_OPTIONS = 101;
// A dialog number is also the name of its form in the library: 104 is read from "104.ui".
inline constexpr int IDD_COMPRESS_PROGRESS = 104;

// Controls. OK and Cancel carry the numbers of the end codes they give.
inline constexpr int IDOK = 1;
// Strings and controls are separate number spaces: 2 is also IDS_TOTAL_SIZE, without a clash,
// because strings are looked up in the string table and controls by object name in the form.
inline constexpr int IDCANCEL = 2;
// These constants are declared a second time outside the platform namespace, so the build stops
// here if either copy is changed alone.
static_assert(IDOK == platform::IDOK && IDCANCEL == platform::IDCANCEL,
              "OK and Cancel carry the numbers the dialogs end with");
// The number must match the object name in the form: 1000 is the widget "ctl1000". Renaming the
// widget or changing the number alone breaks the lookup.
inline constexpr int IDC_RESIZE_PHOTOS = 1000;
inline constexpr int IDC_PRESETS = 1001;
inline constexpr int IDC_COMPRESS_VIDEOS = 1002;
inline constexpr int IDC_TOTAL_SIZE = 1004;
inline constexpr int IDC_ESTIMATED_SIZE = 1005;
inline constexpr int IDC_OPTIONS_AREA = 1006;
inline constexpr int IDC_FILE_LIST = 1012;
inline constexpr int IDC_REMOVE_LOCATION = 1020;
inline constexpr int IDC_MESSAGE_SIZE = 1021;
inline constexpr int IDC_PROGRESS_BAR = 6008;
inline constexpr int IDC_PROGRESS_FILE = 6009;
inline constexpr int IDC_PROGRESS_PERCENT = 6010;
inline constexpr int IDC_PROGRESS_TIME_LEFT = 6011;
// Has a number of its own, not IDCANCEL, so a click on it is a separate command from Cancel.
inline constexpr int IDC_PROGRESS_STOP = 6012;

namespace resource_ids {

// Pairs a number with a description for people; role is not the text shown to the user, which
// comes from the library.
struct StringId {
    int id;
    const char* role;
};

// Lists each IDS_ constant above once. The compiler does not tie the two together, so a new
// constant needs its row added by hand. A number absent from a library gives an empty text at run
// time, not an error, which makes a gap easy to miss.
inline constexpr StringId kStrings[] = {
    {IDS_ESTIMATED_SIZE, "options dialog: text before the size of the shrunk photos"},
    {IDS_TOTAL_SIZE, "options dialog: text before the size of all attachments"},
    {IDS_PROGRESS_WAITING, "progress dialog: before the first video starts"},
    {IDS_PROGRESS_FILE, "progress dialog: video %d of %d, its file name"},
    {IDS_PROGRESS_MINUTES_LEFT, "progress dialog: the time the batch still needs, %d minutes"},
    {IDS_PROGRESS_SECONDS_LEFT, "progress dialog: the time the batch still needs, %d seconds"},
    {IDS_FILE_NOT_FOUND, "message: a path that does not exist, the path"},
    {IDS_NOT_A_FILE, "message: a folder, pipe or device left out of the mail, the path"},
    {IDS_FILE_UNREADABLE, "message: a file that cannot be read left out of the mail, the path"},
    {IDS_ONE_MORE_FILE_NOT_FOUND,
     "message: one further missing path (the count, 1), named in the box's details"},
    {IDS_MORE_FILES_NOT_FOUND,
     "message: the count of further missing paths, named in the box's details"},
    {IDS_FULL_SIZE_INTRO, "message: files going at their original size, the first line"},
    {IDS_FULL_SIZE_NO_SPACE, "original size: no room for the copy, the path"},
    {IDS_FULL_SIZE_DAMAGED, "original size: a photo that cannot be read or shrunk, the path"},
    {IDS_FULL_SIZE_LARGER, "original size: the compressed copy would be larger, the path"},
    {IDS_FULL_SIZE_NOT_COMPRESSED, "original size: a video that could not be compressed, the path"},
    {IDS_FULL_SIZE_NO_FOLDER, "original size: no private temporary folder, the path"},
    {IDS_FULL_SIZE_WRITE_FAILED, "original size: the copy could not be written, the path"},
    {IDS_FULL_SIZE_STOPPED, "original size: the user stopped the compression, the path"},
    {IDS_FULL_SIZE_TOO_LARGE,
     "original size: a photo with more pixels or metadata than can be shrunk, the path"},
    {IDS_FULL_SIZE_TOO_MANY_PARTS,
     "original size: a photo made of more tiles than can be shrunk in good time, the path"},
    {IDS_FULL_SIZE_LOCATION_KEPT, "original size: a photo that goes with its location, the path"},
    {IDS_ONE_MORE_IN_DETAILS,
     "a box's last line: one more file (the count, 1), named in the details"},
    {IDS_MORE_IN_DETAILS, "a box's last line: the count of more files, named in the details"},
    {IDS_MESSAGE_SIZE, "options dialog: the size of the whole message for the mail service, %s"},
    {IDS_MESSAGE_OVER_LIMIT,
     "options dialog: the size of the whole message, %s, over the mail limit, %s"},
    {IDS_MESSAGE_SIZE_PENDING, "options dialog: the message size while it is worked out"},
    {IDS_MAIL_OVER_LIMIT, "question: the message, %s, is over the mail limit, %s"},
    {IDS_MAIL_ALONE_OVER_LIMIT,
     "question, added: the files over the limit on their own, one name a line, %s"},
    {IDS_MAIL_SEVERAL_MESSAGES, "question button: send as several messages, their count"},
    {IDS_MAIL_ONE_MESSAGE, "question button: send as one message"},
    {IDS_MAIL_PART_SUBJECT, "subject of one of several messages: %d of %d"},
    {IDS_MAIL_SEVERAL_OR_ONE, "question, last: several messages or one"},
    {IDS_MAIL_SEND_ANYWAY_QUESTION, "question, last: one attachment over the limit, send anyway"},
    {IDS_MAIL_SEND_ANYWAY, "question button: send the message over the limit"},
    {IDS_MAIL_CANCEL, "question button: send nothing"},
    {IDS_UNIT_BYTES, "size unit: bytes"},
    {IDS_UNIT_KILOBYTES, "size unit: kilobytes"},
    {IDS_UNIT_MEGABYTES, "size unit: megabytes"},
    {IDS_UNIT_GIGABYTES, "size unit: gigabytes"},
    {IDS_MESSAGE_CAPTION, "caption of the module's message boxes"},
    {IDS_SIZE_GRIP, "options dialog: the accessible name of its size grip"},
    {IDS_MAIL_LIBRARY_MISSING, "message: the mail hand-off cannot be run at all"},
    {IDS_MAIL_NO_SEND_ENTRY, "message: no mail program to hand the message to"},
    {IDS_MAIL_SEND_FAILED, "message: the mail program failed"},
    {IDS_MAIL_NOT_ATTACHED,
     "message: a file that could not be handed to the mail program, its path"},
};

using platform::ControlId;
using platform::ControlKind;

// Uses the ControlId type that ResourceDialog::RequiredControls answers with, so a dialog can hand
// over this table as it stands; DoModal then gives -1 for a form that lacks one of these controls.
// Check boxes are listed as Button, the same kind as OK and Cancel.
inline constexpr ControlId kAttachOptionsControls[] = {
    {IDC_RESIZE_PHOTOS, ControlKind::Button, "check box: shrink the photos"},
    {IDC_PRESETS, ControlKind::ComboBox, "the resolution presets"},
    {IDC_COMPRESS_VIDEOS, ControlKind::Button, "check box: compress the videos"},
    {IDC_TOTAL_SIZE, ControlKind::Label, "size of all attachments"},
    {IDC_ESTIMATED_SIZE, ControlKind::Label, "size estimate of the shrunk photos"},
    {IDC_OPTIONS_AREA, ControlKind::Area, "the area around the options"},
    {IDC_FILE_LIST, ControlKind::TreeList, "the attachments with icons and sizes"},
    {IDC_REMOVE_LOCATION, ControlKind::Button, "check box: shrunk copies lose their location"},
    {IDC_MESSAGE_SIZE, ControlKind::Label, "size of the whole message for the mail service"},
    {IDOK, ControlKind::Button, "OK: prepare and send"},
    {IDCANCEL, ControlKind::Button, "Cancel"},
};

// Holds neither IDOK nor IDCANCEL: the stop button is the one button in this table.
inline constexpr ControlId kCompressProgressControls[] = {
    {IDC_PROGRESS_BAR, ControlKind::ProgressBar, "progress of the whole batch"},
    {IDC_PROGRESS_FILE, ControlKind::Label, "which video is being compressed"},
    {IDC_PROGRESS_PERCENT, ControlKind::Label, "progress in per cent"},
    {IDC_PROGRESS_TIME_LEFT, ControlKind::Label, "the time the batch still needs"},
    {IDC_PROGRESS_STOP, ControlKind::Button, "stops the batch"},
};

// The span only points at a control table and does not own it, so the table must live as long as
// the entry; the constexpr arrays above last for the whole program.
struct DialogId {
    int id;
    std::span<const ControlId> controls;
    const char* role;
};

// Joins each template number to its control table, 101 to eleven controls and 104 to five, so one
// walk over this array reaches each numbered control. A new dialog needs a row here as well as its
// own table, which must be declared before this point.
inline constexpr DialogId kDialogs[] = {
    {IDD_ATTACH_OPTIONS, kAttachOptionsControls, "the attachment options"},
    {IDD_COMPRESS_PROGRESS, kCompressProgressControls, "progress of the video compression"},
};

} // namespace resource_ids
