/*
 * Lets the user choose word size, machine and CPU from lists that depend on the architecture. The
 * constructor leaves the machine and CPU lists empty, so prepare has to run first; selectCpu and
 * selectMachine come after it, since loading resets both choices to the first row. Each visible
 * list has an invisible twin with the ids in the same row order, and signals keep the two rows
 * equal. choice then reads texts and ids together.
 */
#include "editors/ui/TSelCPU.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>

namespace {

QComboBox *idList(const QString &name, QWidget *parent)
{
    auto *cb = new QComboBox(parent);
    cb->setObjectName(name);
    cb->setVisible(false);
    return cb;
}

void fill(QComboBox *cb, const QStringList &items)
{
    // Without the blocker, clearing and adding would move the twin list through the row signals
    // while it still holds other entries.
    QSignalBlocker block(cb);
    cb->clear();
    cb->addItems(items);
    cb->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

} // namespace

TSelCPU::TSelCPU(QWidget *parent)
    : TDialogBase(QStringLiteral("SelCPU"), QStringLiteral("CPU Type"), parent)
{
    // A fixed frame without a close box: OK or Cancel (or Escape) ends it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *group = new QGroupBox(QStringLiteral("CPU Type"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    Bit = new QComboBox(group);
    Bit->setObjectName(QStringLiteral("Bit"));
    Bit->addItems({QStringLiteral("32 Bit"), QStringLiteral("64 Bit"), QStringLiteral("Other")});
    MType = new QComboBox(group);
    MType->setObjectName(QStringLiteral("MType"));
    CPUType = new QComboBox(group);
    CPUType->setObjectName(QStringLiteral("CPUType"));
    // Long machine names ("Nokia N810 tablet aka. RX-44 (OMAP2420)") stay readable.
    for (QComboBox *cb : {MType, CPUType}) {
        cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cb->setMinimumContentsLength(34);
    }
    form->addRow(QStringLiteral("CPU Bits:"), Bit);
    form->addRow(QStringLiteral("Machine Type:"), MType);
    form->addRow(QStringLiteral("CPU Type:"), CPUType);
    Hidden = idList(QStringLiteral("Hidden"), group);
    Hidden2 = idList(QStringLiteral("Hidden2"), group);
    body()->addWidget(group);

    // Connected after Bit got its first items, so construction loads no catalogue.
    connect(Bit, &QComboBox::currentIndexChanged, this, &TSelCPU::LoadCpuCatalogue);
    connect(CPUType, &QComboBox::currentIndexChanged, Hidden, &QComboBox::setCurrentIndex);
    connect(MType, &QComboBox::currentIndexChanged, Hidden2, &QComboBox::setCurrentIndex);
}

void TSelCPU::prepare(const QString &arc, const QString &width)
{
    m_arc = arc;
    {
        QSignalBlocker block(Bit);
        Bit->clear();
        // An unknown architecture still gets both widths; its lists stay empty.
        QStringList widths = WidthsFor(arc);
        if (widths.isEmpty())
            widths = {QLatin1String(kWidth32), QLatin1String(kWidth64)};
        Bit->addItems(widths);
        // findText gives -1 for an unlisted width, which leaves Bit without a selection.
        Bit->setCurrentIndex(Bit->findText(width, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    // Bit's signals were blocked above, so the lists are loaded here, once, after the width is
    // settled.
    LoadCpuCatalogue();
}

void TSelCPU::LoadCpuCatalogue()
{
    CpuCatalogue catalogue;
    ::LoadCpuCatalogue(m_arc, Bit->currentIndex(), &catalogue);
    fill(MType, catalogue.machines.texts);
    fill(Hidden2, catalogue.machines.ids);
    fill(CPUType, catalogue.cpus.texts);
    fill(Hidden, catalogue.cpus.ids);
}

void TSelCPU::selectCpu(const QString &text)
{
    CPUType->setCurrentIndex(CPUType->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // The row signal fires only when the index changes, so the id row is also set directly.
    Hidden->setCurrentIndex(CPUType->currentIndex());
}

void TSelCPU::selectMachine(const QString &text)
{
    MType->setCurrentIndex(MType->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    Hidden2->setCurrentIndex(MType->currentIndex());
}

CpuChoice TSelCPU::choice() const
{
    // A list with no selection yields empty text, and widthIndex is then -1.
    CpuChoice c;
    c.widthIndex = Bit->currentIndex();
    c.width = Bit->currentText();
    c.cpu = CPUType->currentText();
    c.cpuId = Hidden->currentText();
    c.machine = MType->currentText();
    c.machineId = Hidden2->currentText();
    return c;
}
