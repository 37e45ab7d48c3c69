#pragma once

#include <QString>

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
ProgramLayout DetectProgramLayout(const QString &exeFolder);
