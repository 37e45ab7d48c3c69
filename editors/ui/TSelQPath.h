#pragma once

#include "platform/Drives.h"
#include "platform/ui/TDialogBase.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TPhysical;
class TSelPhysical;
struct AppContext;

// "Select Path": the one path dialog of every drive editor and of the
// emulator folder editor. What ".." picks follows ctx.pathDialogMode; the
// optional buttons are shown by the editor that needs them.
class TSelQPath : public TDialogBase
{
    Q_OBJECT
public:
    // The machine whose store the hard-disk browser opens.
    void setMachine(const QString &vmPath) { m_vmPath = vmPath; }
    explicit TSelQPath(AppContext &ctx, QWidget *parent = nullptr);

    QLabel *Caption;
    QLineEdit *QPath;
    QPushButton *SpeedButton1, *ClearBtn, *Def, *NewBtn, *PDisk, *UseDir, *SelP, *Imp;
    QCheckBox *Scsi, *Enc;
    // Where host disks and drives are listed from.
    BlockDevices devices;
    // The filter of the media file dialog (set by the floppy and CD editors).
    QString ODMediaFilter;

    // "Create New Disk Image": sets *path (and *encrypted) when a disk was
    // made. "Import From CD/DVD/Floppy": the created image or empty. Unset,
    // the buttons do nothing.
    std::function<bool(QString *path, bool *encrypted)> createDisk;
    std::function<QString()> importMedia;

    // Only the label, the path, ".." and "Clear" visible.
    void hideOptional();
    void showHardDiskControls();
    void showMediaControls();

    // Built on first use, then kept.
    TPhysical *physical();
    TSelPhysical *selPhysical();

public slots:
    void SpeedButton1Click();
    void ClearBtnClick();
    void DefClick();
    void NewBtnClick();
    void PDiskClick();
    void UseDirClick();
    void SelPClick();
    void ImpClick();

private:
    AppContext &m_ctx;
    QString m_vmPath;
    TPhysical *m_physical = nullptr;
    TSelPhysical *m_selPhysical = nullptr;
};
