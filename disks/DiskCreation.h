#pragma once

#include <QString>

struct AppContext;

// Creates an empty disk image with the image tool of the program's own
// emulator folder (from PATH when it is not there). format is "qcow",
// "qcow2", "raw" or "vmdk". An encrypted image asks for its passphrase through
// ctx.prompter; the passphrase goes to the tool through a pipe only. Success
// means the image exists and opens for reading and writing. What the tool
// adapted is added to ctx.logMemo.
bool RunImageToolCreate(AppContext &ctx, const QString &imagePath, int sizeMb,
                        const QString &format, bool encrypt, bool compress);

// type 0..3 (Qcow, Qcow2, Raw, vmdk): the image is basePath + extension;
// encrypt and compress only count for Qcow2. Returns the image path, or an
// empty text after showing "Error: Disk image was not created successfully".
QString CreateDiskImage(AppContext &ctx, int type, int sizeMb, const QString &basePath,
                        bool encrypt, bool compress);
