#pragma once
// The files that go into the mail at their original size although the user chose to shrink or
// compress them, each with the reason; one box names them all before the mail program opens.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QWidget;

struct FullSizeFile {
    QString strPath;
    int nReasonId; // the string-table entry that says why, formatted with the path
};

using FullSizeFiles = std::vector<FullSizeFile>;

// Whether a copy of copyBytes gives way to its source of sourceBytes: the user asked for a
// smaller message, so a copy that is no smaller goes unused and the source goes instead, named
// with IDS_FULL_SIZE_LARGER. Sizes that are not known (negative) decide nothing.
bool CopyGivesWayToSource(int64_t copyBytes, int64_t sourceBytes);

// Why no copy could be had from the call's folder (errno of the reservation).
int ReasonForNoCopyPath(int error);

// Why a copy that was begun could not be finished: no space when its file system has less room
// than its source takes, otherwise otherReasonId.
int ReasonForUnfinishedCopy(const QString& copy, const QString& source, int otherReasonId);

// The one box naming every file of the list with its reason; nothing when the list is empty.
void ShowFullSizeFiles(QWidget* owner, const FullSizeFiles& files);
