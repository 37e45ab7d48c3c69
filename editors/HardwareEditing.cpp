/*
 * Turns answers given in the hardware dialogs into lists of section, key and value writes, and
 * reads stored values back into positions the dialogs can preselect. The write builders do not
 * store anything themselves: they return a list or append to one, and the caller applies it. Two
 * tables, one of Yes/No questions and one of fixed text choices, are searched by row tag.
 * Catalogue choices share one builder that keeps display name, list position and id in step.
 * Changing the machine type can also require new network card models, and the video list is
 * narrowed to what the emulator reports.
 */
#include "editors/HardwareEditing.h"

#include "platform/AppContext.h"
#include "launch/EmulatorProbe.h"
#include "launch/EmulatorProgram.h"
#include "launch/MachineServices.h"
#include "platform/Paths.h"
#include "vmdef/Stores.h"

namespace {

const QString Yes = QStringLiteral("Yes");
const QString No = QStringLiteral("No");
const QString Hardware = QStringLiteral("Hardware");

} // namespace

const ChoiceKeys SoundCardKeys = {QStringLiteral("Audio"), QStringLiteral("SoundCard"),
                                  QStringLiteral("SoundID"), QStringLiteral("SID")};
const ChoiceKeys VideoCardKeys = {QStringLiteral("Hardware"), QStringLiteral("Video Card"),
                                  QStringLiteral("VideoID"), QStringLiteral("VID")};

bool IsYes(const QString &value)
{
    return value == Yes;
}

const QList<YesNoSwitch> &HardwareYesNoSwitches()
{
    // Built on the first call and kept for the life of the program, so pointers into it from
    // FindYesNoSwitch stay valid.
    static const QList<YesNoSwitch> switches = {
        {HardwareTag::UsbSupport,
         Hardware,
         QStringLiteral("Enable USB"),
         QStringLiteral("Enable USB Support ?"),
         {}},
        // The client runs the emulator itself: no debug console, no full screen.
        {HardwareTag::VantrelClient,
         Hardware,
         QStringLiteral("Vantrel Client"),
         QStringLiteral("Enable Vantrel QEMU Client ?"),
         {{QStringLiteral("Advanced"), QStringLiteral("Debug"), No},
          {Hardware, QStringLiteral("Full Screen Display"), No}}},
        {HardwareTag::FullScreen,
         Hardware,
         QStringLiteral("Full Screen Display"),
         QStringLiteral("Full Screen Display ?"),
         {{Hardware, QStringLiteral("Vantrel Client"), No}}},
        {HardwareTag::Bluetooth,
         Hardware,
         QStringLiteral("Enable Bluetooth"),
         QStringLiteral("Enable Bluetooth ?"),
         {}},
        {HardwareTag::BluetoothKeyboard,
         Hardware,
         QStringLiteral("BTKeyboard"),
         QStringLiteral("Enable Bluetooth Keyboard ?"),
         {}},
        {HardwareTag::Networking,
         Hardware,
         QStringLiteral("Network"),
         QStringLiteral("Enable Networking ?"),
         {}},
        {HardwareTag::Tpm,
         Hardware,
         QStringLiteral("TPM"),
         QStringLiteral("Give this machine a TPM 2.0 chip ?"),
         {}},
        {HardwareTag::Rng,
         Hardware,
         QStringLiteral("RNG"),
         QStringLiteral("Give this machine a VirtIO random number generator ?"),
         {}},
        {HardwareTag::Balloon,
         Hardware,
         QStringLiteral("Balloon"),
         QStringLiteral("Give this machine a VirtIO memory balloon ?"),
         {}},
        {HardwareTag::DisplayRemote,
         Hardware,
         QStringLiteral("Display Remote"),
         QStringLiteral("Make the display reachable from other computers (it then asks for the "
                        "display password) ?"),
         {}},
        // Its writes are the sound switch's own (SoundSwitchWrites).
        {HardwareTag::EnableSound,
         QStringLiteral("Audio"),
         QStringLiteral("Enable Sound"),
         QStringLiteral("Enable Sound Devices ?"),
         {}},
    };
    return switches;
}

// The result points into the list passed in, so that list must outlive it and stay unmodified. A
// tag without a switch gives null, which the caller has to test.
const YesNoSwitch *FindYesNoSwitch(const QList<YesNoSwitch> &switches, int tag)
{
    for (const YesNoSwitch &s : switches)
        if (s.tag == tag)
            return &s;
    return nullptr;
}

// The switch's own key comes first. Full screen and the client exclude each other this way: "Yes"
// to full screen also writes "No" to the client key, and "Yes" to the client turns off both Debug
// and full screen. A "No" writes one key and leaves the other settings alone.
VMKeyWrites YesNoWrites(const YesNoSwitch &s, bool yes)
{
    VMKeyWrites out = {{s.section, s.key, yes ? Yes : No}};
    if (yes)
        out += s.whenYes;
    return out;
}

bool ReadNumberKey(const AppContext &ctx, const QString &vmPath, const QString &section,
                   const QString &key, int *value, QString *error)
{
    const QString text = ReadVMKey(vmPath, section, key);
    if (StrToInt(text, value))
        return true;
    // The message is optional: a caller that only needs the result may pass null for error.
    if (error)
        *error = NotValidVMInteger(vmPath, section, key, text);
    return false;
}

bool ReadPositionKey(const AppContext &ctx, const QString &vmPath, const QString &section,
                     const QString &key, int emptyPosition, int *position, QString *error)
{
    // Emptiness has to be tested first, because ReadNumberKey treats an empty value as an error
    // while here it means that no position was stored yet.
    if (ReadVMKey(vmPath, section, key).isEmpty()) {
        *position = emptyPosition;
        return true;
    }
    return ReadNumberKey(ctx, vmPath, section, key, position, error);
}

VMKeyWrites ChoiceWrites(const ChoiceKeys &keys, const QString &name, int position,
                         const QString &id)
{
    // Any negative position is stored as -1, so "nothing chosen" has one form in the file. With an
    // empty idKey the result has two writes instead of three.
    VMKeyWrites out = {
        {keys.section, keys.nameKey, name},
        {keys.section, keys.positionKey, QString::number(position < 0 ? -1 : position)}};
    if (!keys.idKey.isEmpty())
        out.append({keys.section, keys.idKey, id});
    return out;
}

VMKeyWrites SoundSwitchWrites(bool yes, const PairedList &soundCatalogue)
{
    const QString audio = QStringLiteral("Audio");
    const QString enable = QStringLiteral("Enable Sound");
    if (!yes)
        return {{audio, SoundCardKeys.nameKey, QString()},
                {audio, SoundCardKeys.positionKey, QStringLiteral("-1")},
                {audio, enable, No}};
    // The texts and ids are read with value(), which gives an empty string for an index outside
    // the list. A catalogue without entries therefore leads to an empty name and id rather than an
    // out-of-range access.
    const int first = defaultIndex(soundCatalogue);
    VMKeyWrites out = ChoiceWrites(SoundCardKeys, soundCatalogue.texts.value(first), first,
                                   soundCatalogue.ids.value(first));
    out.append({audio, enable, Yes});
    return out;
}

VMKeyWrites CpuWrites(const QString &arc, const CpuChoice &choice)
{
    // The program name is written even when it is empty. Otherwise the file would keep the
    // emulator of the previous architecture or width next to the new CPU keys.
    QString exe;
    if (choice.widthIndex < 0 || !EmulatorExeFor(choice.widthIndex, arc, &exe))
        exe.clear();
    return {{Hardware, QStringLiteral("CPUArc"), choice.width},
            {Hardware, QStringLiteral("CPUType"), choice.cpu},
            {Hardware, QStringLiteral("MachineType"), choice.machine},
            {Hardware, QStringLiteral("CID"), choice.cpuId},
            {Hardware, QStringLiteral("MID"), choice.machineId},
            {QStringLiteral("General"), QStringLiteral("Qemu EXE"), exe}};
}

bool SwitchesPcType(const QString &oldMachineId, const QString &newMachineId)
{
    // The card list differs only between the ISA machine and the PCI ones
    // (pc, q35); between pc and q35 the cards stay.
    const QString isapc = QStringLiteral("isapc");
    // From "isapc" to "q35" or back counts as a switch, while "pc" to "q35" does not. An id
    // outside these three never counts, nor does choosing the same id again.
    const auto pci = [](const QString &id) {
        return id == QLatin1String("pc") || id == QLatin1String("q35");
    };
    return (pci(newMachineId) && oldMachineId == isapc) ||
           (newMachineId == isapc && pci(oldMachineId));
}

// Only appends to writes, so the caller can store the new card models together with the machine
// type that made them necessary. A CardCount of 2 adds six writes: name, position and id for
// "Network Card 1" and then for "Network Card 2". Other keys of the cards, such as MAC, are not
// touched.
bool ResetNetworkCardModels(const AppContext &ctx, const QString &vmPath, const QString &machineId,
                            VMKeyWrites *writes, QString *error)
{
    const QString network = QStringLiteral("Network");
    const QString countKey = QStringLiteral("CardCount");
    if (ReadVMKey(vmPath, network, countKey).isEmpty())
        return true;
    int count = 0;
    if (!ReadNumberKey(ctx, vmPath, network, countKey, &count, error))
        return false;
    PairedList cards;
    // The list is loaded for the machineId passed in, not for the MID in the file, which may still
    // hold the old machine.
    LoadNicCatalogue(ReadVMKey(vmPath, QStringLiteral("General"), QStringLiteral("Arc")), machineId,
                     &cards);
    const int first = defaultIndex(cards);
    // Card sections are numbered from 1, so the loop includes count itself. A count of zero or
    // less adds nothing.
    for (int n = 1; n <= count; ++n) {
        const ChoiceKeys keys = {QStringLiteral("Network Card %1").arg(n),
                                 QStringLiteral("Lan Card"), QStringLiteral("Lan Card ID"),
                                 QStringLiteral("LID")};
        *writes += ChoiceWrites(keys, cards.texts.value(first), first, cards.ids.value(first));
    }
    return true;
}

QString VmStoreFolder(const AppContext &ctx, const QString &vmPath)
{
    DbfRow row;
    if (!FindStoreOfVM(ctx, vmPath, &row))
        return QString();
    // The table holds the path in its stored form, so it is resolved against the program folder
    // before use.
    return StoredPathToNative(ctx.programFolder, row.value(StorePath));
}

const QList<TextChoice> &TextChoices()
{
    static const QList<TextChoice> choices = [] {
        QList<TextChoice> l{
            {HardwareTag::Firmware, Hardware, QStringLiteral("Firmware"),
             QStringLiteral("Firmware"), QStringLiteral("Start the machine with:"),
             FirmwareChoices()},
            {HardwareTag::Display, Hardware, QStringLiteral("Display"), QStringLiteral("Display"),
             QStringLiteral("Show the machine's screen in:"), DisplayChoices()},
        };
        const char letters[] = {'A', 'B', 'C', 'D'};
        // Relies on the four DriveBusTag values being consecutive. For i = 2 the tag is 87 + 2 =
        // 89 (DiskC), the key is "HDCBus" and the label says "Hard disk 2": keys use letters,
        // labels count from 0.
        for (int i = 0; i < 4; ++i)
            l.append(
                {DriveBusTag::DiskA + i, QStringLiteral("Drives"),
                 QStringLiteral("HD%1Bus").arg(QLatin1Char(letters[i])), QStringLiteral("Disk Bus"),
                 QStringLiteral("Hard disk %1 is attached through:").arg(i), DiskBusChoices()});
        return l;
    }();
    return choices;
}

const TextChoice *FindTextChoice(int tag)
{
    // The table is a static that is never changed after it is built, so the returned pointer stays
    // valid.
    for (const TextChoice &c : TextChoices())
        if (c.tag == tag)
            return &c;
    return nullptr;
}

int TextChoicePosition(const TextChoice &c, const QString &stored)
{
    return stored.isEmpty() ? 0 : c.choices.indexOf(stored);
}

VMKeyWrites FirmwareWrites(const QString &firmware, bool switchToQ35, const QString &arc,
                           const QString &width)
{
    VMKeyWrites out{{Hardware, QStringLiteral("Firmware"), firmware}};
    if (!switchToQ35)
        return out;
    // The machine's display text and id are taken from the same catalogue entry so that
    // MachineType and MID agree. If the list for this width has no "q35", only the firmware is
    // written and the machine type stays as it was.
    CpuCatalogue cat;
    LoadCpuCatalogue(arc, width == QLatin1String(kWidth64) ? 1 : 0, &cat);
    const int i = cat.machines.ids.indexOf(QStringLiteral("q35"));
    if (i >= 0) {
        out.append({Hardware, QStringLiteral("MachineType"), cat.machines.texts.at(i)});
        out.append({Hardware, QStringLiteral("MID"), QStringLiteral("q35")});
    }
    return out;
}

VMKeyWrites DiskBusWrites(QChar letter, const QString &bus)
{
    // For letter B and bus "SCSI" this gives HDBBus=SCSI and HDBSCSI=Yes; any other bus gives
    // HDBSCSI=No. Both keys must change together, or the flag would contradict the bus.
    const QString disk = QStringLiteral("HD") + letter;
    return {{QStringLiteral("Drives"), disk + QStringLiteral("Bus"), bus},
            {QStringLiteral("Drives"), disk + QStringLiteral("SCSI"),
             bus == QLatin1String("SCSI") ? Yes : No}};
}

void DropVideoCardsEmulatorLacks(const EmulatorProbe &probe, PairedList *cards)
{
    if (!probe.valid)
        return;
    PairedList kept;
    for (int i = 0; i < cards->size(); ++i) {
        const QString id = cards->ids.at(i);
        // The catalogue ids are not the emulator's device names: "virtio" needs the device
        // "virtio-vga" and "qxl" needs "qxl-vga". Cards with other ids are kept without asking.
        const bool lacks = (id == QLatin1String("virtio") && !probe.hasDevice("virtio-vga")) ||
                           (id == QLatin1String("qxl") && !probe.hasDevice("qxl-vga"));
        if (lacks)
            continue;
        // Texts and ids are copied in pairs, so they stay parallel. Entries after a dropped card
        // move up, so a position taken from the list before this call may no longer fit.
        kept.texts << cards->texts.at(i);
        kept.ids << id;
    }
    *cards = kept;
}

void DropVideoCardsEmulatorLacks(const AppContext &ctx, const QString &vmPath, PairedList *cards)
{
    // The emulator is probed only when the list holds a card that could be dropped; for other
    // lists the answer would change nothing.
    if (!cards->ids.contains(QStringLiteral("virtio")) &&
        !cards->ids.contains(QStringLiteral("qxl")))
        return;
    DropVideoCardsEmulatorLacks(ProbeEmulator(ResolveEmulatorProgram(ctx, vmPath)), cards);
}
