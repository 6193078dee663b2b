#pragma once

#include <QStringList>

// One program run with its cost: wall time and the largest resident set of any one process.
struct Measured {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of the process and every child it waited for
    long peakKiB = 0;
};

// Runs program with arguments (no shell), waits for it and measures it.
Measured RunMeasured(const QString& program, const QStringList& arguments);

// Runs each command one after another and sums the times; the peak is the largest of them.
Measured RunMeasuredSeries(const QString& program, const QList<QStringList>& argumentLists);
