#pragma once

#include <QString>
#include <QStringList>

// Why a machine's system cannot start, and what to change where: one line
// per problem found in the machine's file (the width its CD-ROM's system
// needs, the memory its system needs at least). Reads a few sectors of the
// CD-ROM image at most.
QStringList LaunchHints(const QString &programFolder, const QString &vmPath);

// The notice for a machine whose emulator ended secondsRun seconds after
// it started (-1: it did not start), with the hints; "" when there is
// nothing to say.
QString QuickEndNotice(const QString &vmName, int secondsRun, const QStringList &hints);
