#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// The main window's image lists, filled at start-up from vantreldll.rcc in
// the program folder: MIL (property rows, store and OS lists, wizard
// headers), Mil2 (tree and tool bars) and MIL3.
struct ImageLists
{
    QList<QIcon> MIL;
    QList<QIcon> Mil2;
    QList<QIcon> MIL3;
    // Pictures of this program beyond the described lists: XI1 a paused
    // machine, XI2 a camera.
    QList<QIcon> XIL;
    enum Extra { PausedVm = 0, Camera = 1, ExtraCount = 2 };

    // An empty icon when the list has no such image (no resource file).
    static QIcon at(const QList<QIcon> &list, int index)
    {
        return index >= 0 && index < list.size() ? list.at(index) : QIcon();
    }
};

enum class ImageLoadResult { Absent, Loaded, Failed };

// Fills list with the images prefix1..prefix<count> of the resource file.
// Absent: the file does not exist (list left empty); Failed: it exists but is
// not a resource file.
ImageLoadResult LoadImageList(const QString &resourceFile, const QString &prefix,
                              QList<QIcon> *list, int count);
