#pragma once

#include "editors/NetworkPorts.h"
#include "platform/ui/TDialogBase.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class Prompter;

// "Select Port": where a serial port of the machine goes.
class TSelPort : public TDialogBase
{
    Q_OBJECT
public:
    explicit TSelPort(Prompter *prompter, QWidget *parent = nullptr);

    QGroupBox *PType;
    QButtonGroup *PTypeButtons; // ids 0 to 3: Console, Physical Port, File, TCP/IP Port
    QWidget *Phy, *Filename, *TcpPanel;
    QComboBox *Port;
    QLineEdit *QPath, *IP, *GetPort;
    QPushButton *Browse;
    QCheckBox *Listen, *Wait;

    // hostPorts: the host's serial ports (system locations).
    void load(const QStringList &hostPorts, const SerialPortSettings &port);
    SerialPortSettings port() const;
    void setType(int type);

public slots:
    void PTypeClick();
    void BrowseClick();

private:
    Prompter *m_prompter;
};
