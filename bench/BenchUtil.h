#pragma once

#include "platform/Shell.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <functional>
#include <vector>

// Median, lowest and highest of a non-empty set of times.
struct Spread
{
    double median, low, high;
};
inline Spread spreadOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

// Median wall time of runs calls of work, in milliseconds.
inline double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return spreadOf(times).median;
}

// A desktop shell that opens nothing.
class NoShell : public Shell
{
public:
    bool open(const QString &) override { return true; }
};

// Settings of a program folder whose first-run wizard is done.
inline bool WriteSettingsPastWizard(const QString &folder)
{
    QFile ini(folder + QStringLiteral("/vantrel.ini"));
    return ini.open(QIODevice::WriteOnly) && ini.write("[General]\r\nWizardComplete=1\r\n") > 0;
}
