#pragma once

#include "vmdef/VMFile.h"
#include "platform/ui/TDialogBase.h"

class QTreeWidget;
struct AppContext;
struct ImageLists;

// "Snapshots": the saved states in the selected VM's hard disk A, to start
// the machine from one of them.
class TSnapshots : public TDialogBase
{
    Q_OBJECT
public:
    // The machine it works on.
    SelectedMachine selectedVm;
    TSnapshots(AppContext &ctx, const ImageLists &images, QWidget *parent = nullptr);

    // Lists the snapshots, lets the user choose and stores the choice in the
    // selected VM. True when the choice was stored (the property views need
    // refilling); false on Cancel, or after "Cannot retrieve VM snapshots at
    // present" when the image tool cannot be started.
    bool SelectSnapshot();

    QTreeWidget *NLV;

public slots:
    void NLVDblClick();

private:
    QString vm() const { return selectedVm ? selectedVm() : QString(); }
    AppContext &m_ctx;
    const ImageLists &m_images;
};
