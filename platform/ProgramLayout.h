#pragma once

#include <QString>

struct AppContext;

// Where the program's files live. In a portable folder all three are the
// executable's folder; an installed program keeps its data per user and its
// read-only files under the installation prefix.
struct ProgramLayout
{
    QString dataFolder;  // settings, tables, VM stores, media: what "{VT}" means
    QString shareFolder; // read-only files: vantreldll.rcc, resource/, the manual
    QString libFolder;   // helper programs: vtclient, VTFTServ, qemu/kqemu/inskqemu
};

// Every folder is the given one.
ProgramLayout PortableLayout(const QString &folder);

// The layout for a program whose executable lies in exeFolder. The one place
// that decides it: the window, vantrel-cli and the helper programs ask here.
// Installed means the executable lies in PREFIX/bin (or, for a helper, in
// PREFIX/lib/vantrel) and PREFIX/share/vantrel exists; its data folder is
// $XDG_DATA_HOME/vantrel, ~/.local/share/vantrel when that is unset, empty or
// not absolute. Anything else is a portable folder.
ProgramLayout DetectProgramLayout(const QString &exeFolder);
// The same with the environment given (tests).
ProgramLayout DetectProgramLayout(const QString &exeFolder, const QString &xdgDataHome,
                                  const QString &home);

// Creates the data folder when missing (an installed program's first start;
// only the owner may enter it). False with *error set when it cannot be made.
bool CreateDataFolder(const ProgramLayout &layout, QString *error);

// Points ctx at the layout's folders.
void UseProgramLayout(AppContext &ctx, const ProgramLayout &layout);
