#pragma once

#include <QString>
#include <QStringList>

struct AppContext;

// What really gets started for a described argument string.
struct AdaptedCommand
{
    QStringList argv;  // arguments after the program
    QStringList notes; // one line per rewrite or dropped option
};

// Splits the described argument string into argv and rewrites what the
// emulator program at `program` no longer accepts into today's equivalent.
// The selected VM of ctx supplies what the rewrite needs (audio driver,
// acceleration wishes). A program that cannot be probed gets the split
// string unchanged.
AdaptedCommand AdaptForEmulator(const AppContext &ctx, const QString &program,
                                const QString &arguments);
