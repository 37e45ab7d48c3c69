#pragma once

#include <QAction>
#include <QObject>
#include <QTabWidget>
#include <QTreeWidget>

// A part of a window found by its object name, as a user's tool would find
// it; null when there is none of that type and name.
template <class T = QWidget> T *Part(const QObject &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

inline QAction *Action(const QObject &window, const char *name)
{
    return Part<QAction>(window, name);
}

// The Drives or Advanced list of the main window ("DLV", "ALV"), made as its
// tab is first shown; the tab shown before is shown again.
inline QTreeWidget *PropertyList(const QObject &window, const char *name)
{
    if (auto *list = Part<QTreeWidget>(window, name))
        return list;
    auto *tabs = Part<QTabWidget>(window, "PC2");
    auto *page = Part<QWidget>(window, name[0] == 'D' ? "DriveTS" : "AdvTS");
    if (!tabs || !page)
        return nullptr;
    const int shown = tabs->currentIndex();
    tabs->setCurrentWidget(page);
    tabs->setCurrentIndex(shown);
    return Part<QTreeWidget>(window, name);
}
