/*
 * Declares a dialog that carries a ParallelPortSettings from load to port, with its widgets as the
 * only storage in between.
 */
#pragma once

#include "editors/NetworkPorts.h"
#include "platform/ui/TDialogBase.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class Prompter;

// "Parallel Ports": where a parallel port of the machine goes.
class TSelParPort : public TDialogBase
{
    Q_OBJECT
public:
    explicit TSelParPort(Prompter *prompter, QWidget *parent = nullptr);

    QGroupBox *PType;
    QButtonGroup *PTypeButtons; // ids 0 Console, 1 File
    QWidget *Filename;
    // Keeps its text when the type changes to Console.
    QLineEdit *QPath;
    QPushButton *Browse;

    void load(const ParallelPortSettings &port);
    ParallelPortSettings port() const;
    void setType(int type);

public slots:
    void PTypeClick();
    void BrowseClick();

private:
    // Used by BrowseClick to ask for the output file.
    Prompter *m_prompter;
};
