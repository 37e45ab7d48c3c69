#pragma once

#include "platform/ui/TDialogBase.h"

struct AppContext;
class QLineEdit;
class QPushButton;
class TUSBList;

// "Physical Device": a host device's name and ids, typed or scanned.
class TUSBPhy : public TDialogBase
{
    Q_OBJECT
public:
    explicit TUSBPhy(AppContext &ctx, QWidget *parent = nullptr);
    void setScanDialog(TUSBList *list) { m_list = list; }

    QLineEdit *PName;
    QPushButton *ScanHost;
    QLineEdit *VenID;
    QLineEdit *ProdID;

public slots:
    void ScanHostClick();

private:
    AppContext &m_ctx;
    TUSBList *m_list = nullptr;
};
