#pragma once

#include <QString>
#include <QStringList>

struct AppContext;

// The drive a new disk is made for: its encryption flag is written.
enum class DiskSlot { None, HardDiskA, HardDiskB, HardDiskC, HardDiskD };

// Creates an empty disk image with the image tool of the program's own
// emulator folder (from PATH when it is not there). format is "qcow",
// "qcow2", "raw" or "vmdk". An encrypted image asks for its passphrase through
// ctx.prompter; the passphrase goes to the tool through a pipe only. Success
// means the image exists and opens for reading and writing. What the tool
// adapted is added to ctx.logMemo.
// While the tool runs the window paints (ctx.busy shows the busy cursor).
// *reason, when given, says why the tool could not be started.
bool RunImageToolCreate(AppContext &ctx, const QString &imagePath, int sizeMb,
                        const QString &format, bool encrypt, bool compress,
                        QString *reason = nullptr);

// type 0..3 (Qcow, Qcow2, Raw, vmdk): the image is basePath + extension;
// encrypt and compress only count for Qcow2. Returns the image path, or an
// empty text after showing "Error: Disk image was not created successfully".
QString CreateDiskImage(AppContext &ctx, int type, int sizeMb, const QString &basePath,
                        bool encrypt, bool compress);

// The texts of the type box, index 0..3.
QStringList DiskTypeTexts();

// "MB. (" + size div 1000 + " GB)"
QString NewDiskSizeHint(int sizeMb);

// The folder "images" under the program folder.
QString ImagesFolder(const AppContext &ctx);

// Where the save dialog starts: the images folder (imagesFolder), else the
// machine's store folder, else previous.
QString DiskSaveStartFolder(const AppContext &ctx, const QString &vmPath, bool imagesFolder,
                            const QString &previous);

// What follows a confirmed save dialog: the image is made from chosenFile
// without its extension plus the type's; the slot's encryption flag is
// written whatever the outcome. Returns the bare file name when the image
// lies in startFolder, else its full path; empty when nothing was created.
QString CreateDiskFromSaveChoice(AppContext &ctx, const QString &vmPath, DiskSlot slot,
                                 const QString &startFolder, const QString &chosenFile, int type,
                                 int sizeMb, bool encrypt, bool compress);
