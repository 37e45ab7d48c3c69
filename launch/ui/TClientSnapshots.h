#pragma once

#include "platform/ui/TDialogBase.h"

class QListWidget;

// Picks the snapshot to go back to.
class TClientSnapshots : public TDialogBase
{
    Q_OBJECT
public:
    explicit TClientSnapshots(QWidget *parent = nullptr);

    void setNames(const QStringList &names);
    QString chosen() const;

    QListWidget *SnapList;
};
