#pragma once

#include "vmdef/VMFile.h"
#include "disks/DiskCreation.h"
#include "platform/ui/TDialogBase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
struct AppContext;

// "New Disk Image": size, type and the two qcow2 options of a new disk.
class TNewDisk : public TDialogBase
{
    Q_OBJECT
public:
    // The machine it works on.
    SelectedMachine selectedVm;
    explicit TNewDisk(AppContext &ctx, QWidget *parent = nullptr);

    // Asks for the disk, then where to save it, and creates it. slot names
    // the hard disk whose encryption flag is written; imagesFolder starts the
    // save dialog in the images folder, otherwise in the selected VM's store
    // folder. Returns the stored name (bare when the image lies in the start
    // folder), empty when nothing was created.
    QString CreateDiskWithDialog(DiskSlot slot, bool imagesFolder);

    QSpinBox *SE;
    QLabel *GB;
    QComboBox *DType;
    QCheckBox *Enc;
    QCheckBox *Comp;

public slots:
    void SEChange();
    void DTypeChange();

private:
    QString vm() const { return selectedVm ? selectedVm() : QString(); }
    AppContext &m_ctx;
    QString m_lastFolder; // the save dialog keeps its folder between uses
};
