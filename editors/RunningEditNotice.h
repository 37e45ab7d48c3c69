#pragma once

#include <QSet>
#include <QString>

struct AppContext;

// Changes to a running machine's file apply at its next start. The user is
// told so once per run of a machine: after the first editor that changed the
// file while the machine runs.
class RunningEditNotice
{
public:
    // The file as the property views show it (its size and time stamp).
    void viewsLoaded(const QString &vmPath);
    // After an editor: true when the file changed since the views were
    // loaded, the machine runs, and this run has not been told yet.
    bool shouldTell(const AppContext &ctx, const QString &vmPath);

    static QString text();

private:
    QString m_path;
    QString m_stamp;
    QSet<QString> m_told; // VM file + its process id
};
