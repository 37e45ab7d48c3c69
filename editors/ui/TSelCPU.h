#pragma once

#include "editors/HardwareEditing.h"
#include "platform/ui/TDialogBase.h"

class QComboBox;

// "CPU Type": word size, machine type and CPU model of a machine, from the
// catalogues of its architecture. The invisible lists hold the ids.
class TSelCPU : public TDialogBase
{
    Q_OBJECT
public:
    explicit TSelCPU(QWidget *parent = nullptr);

    QComboBox *Bit;
    QComboBox *MType;
    QComboBox *CPUType;
    QComboBox *Hidden;  // CPU ids, beside CPUType
    QComboBox *Hidden2; // machine ids, beside MType

    // Offers the widths of arc and selects the one equal to width (none when
    // it matches none), then loads the lists for it.
    void prepare(const QString &arc, const QString &width);
    // Refills the machine and CPU lists for the architecture and the
    // selected width; the first entries are selected.
    void LoadCpuCatalogue();
    // Selects the first entry with that text (none when there is none).
    void selectCpu(const QString &text);
    void selectMachine(const QString &text);
    CpuChoice choice() const;

private:
    QString m_arc;
};
