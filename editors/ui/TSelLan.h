#pragma once

#include "editors/NetworkPorts.h"
#include "platform/ui/TDialogBase.h"
#include "vmdef/HardwareCatalogues.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class Prompter;

// "Network Card": a card's model, VLAN, networking type and its port
// forwards, listeners and connectors.
class TSelLan : public TDialogBase
{
    Q_OBJECT
public:
    explicit TSelLan(Prompter *prompter, QWidget *parent = nullptr);

    QTabWidget *PageControl1;
    QWidget *GeneralTS, *RedirTS, *ListenTS, *ConnectTS;
    QComboBox *LanType, *Hidden, *CB, *PortType;
    QCheckBox *OpenRedir; // the next forward listens on every address
    QSpinBox *VL;
    QLineEdit *Mac, *TapID, *HPort3, *RPort, *HPort, *CIP, *HPort2;
    QWidget *TapPanel;
    QListWidget *PortMemo, *TCPMEMO, *TCPMemo2;
    QPushButton *AddRedir, *DelRedir, *AddListen, *DelListen, *AddConnect, *DelConnect;

    // Fills the dialog for one card and opens it on the "General" page.
    void load(const PairedList &nics, const LanCard &card);
    // What the dialog holds now.
    LanCard card() const;

    // OK is refused while the MAC address is not usable.
    void done(int result) override;

public slots:
    void CBChange();
    void AddRedirClick();
    void addRedirector(const QString &entry, bool open);
    void AddListenClick();
    void AddConnectClick();

private:
    Prompter *m_prompter;
};
