#pragma once

#include "platform/Drives.h"
#include "platform/ui/TDialogBase.h"

class QComboBox;
class QLabel;
class QPushButton;
struct AppContext;

// "Use Physical Drive": a whole disk of the host for a hard disk row.
class TPhysical : public TDialogBase
{
    Q_OBJECT
public:
    explicit TPhysical(AppContext &ctx, QWidget *parent = nullptr);

    QComboBox *Drives;
    QPushButton *DiskMgmt;
    QLabel *NoDisks;

    // One entry per disk, the device path as its data.
    void fill(const QList<WholeDisk> &disks);
    // The device of the chosen entry, empty when none.
    QString chosenDevice() const;

public slots:
    void DiskMgmtClick();

private:
    AppContext &m_ctx;
};
