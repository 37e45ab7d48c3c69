#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Installation media for tests, built with xorriso.

// The first sectors of a Linux kernel: the boot header with its protocol
// version and the flag of a 64-bit kernel.
QByteArray KernelHeader(bool is64);

// An ISO 9660 image at isoPath (Rock Ridge and Joliet names) with the volume
// id and the files {path in the image, content}; false when xorriso fails.
bool MakeIso(const QString &isoPath, const QString &volumeId,
             const QList<QPair<QString, QByteArray>> &files);

// A Debian 11 amd64 netinst as the database knows it: its volume id, a
// 64-bit kernel header where the installer keeps its kernel, a UEFI loader.
bool MakeDebianNetinst(const QString &isoPath);
