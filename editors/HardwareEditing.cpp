#include "editors/HardwareEditing.h"

#include "platform/AppContext.h"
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
        // Its writes are the sound switch's own (SoundSwitchWrites).
        {HardwareTag::EnableSound,
         QStringLiteral("Audio"),
         QStringLiteral("Enable Sound"),
         QStringLiteral("Enable Sound Devices ?"),
         {}},
    };
    return switches;
}

const YesNoSwitch *FindYesNoSwitch(const QList<YesNoSwitch> &switches, int tag)
{
    for (const YesNoSwitch &s : switches)
        if (s.tag == tag)
            return &s;
    return nullptr;
}

VMKeyWrites YesNoWrites(const YesNoSwitch &s, bool yes)
{
    VMKeyWrites out = {{s.section, s.key, yes ? Yes : No}};
    if (yes)
        out += s.whenYes;
    return out;
}

bool ReadNumberKey(const AppContext &ctx, const QString &section, const QString &key, int *value,
                   QString *error)
{
    const QString text = ReadVMKey(ctx, section, key);
    if (StrToInt(text, value))
        return true;
    if (error)
        *error = NotValidVMInteger(ctx, section, key, text);
    return false;
}

bool ReadPositionKey(const AppContext &ctx, const QString &section, const QString &key,
                     int emptyPosition, int *position, QString *error)
{
    if (ReadVMKey(ctx, section, key).isEmpty()) {
        *position = emptyPosition;
        return true;
    }
    return ReadNumberKey(ctx, section, key, position, error);
}

VMKeyWrites ChoiceWrites(const ChoiceKeys &keys, const QString &name, int position,
                         const QString &id)
{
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
    const int first = defaultIndex(soundCatalogue);
    VMKeyWrites out = ChoiceWrites(SoundCardKeys, soundCatalogue.texts.value(first), first,
                                   soundCatalogue.ids.value(first));
    out.append({audio, enable, Yes});
    return out;
}

VMKeyWrites CpuWrites(const QString &arc, const CpuChoice &choice)
{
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
    const QString pc = QStringLiteral("pc");
    const QString isapc = QStringLiteral("isapc");
    return (newMachineId == pc && oldMachineId == isapc) ||
           (newMachineId == isapc && oldMachineId == pc);
}

bool ResetNetworkCardModels(const AppContext &ctx, const QString &machineId, VMKeyWrites *writes,
                            QString *error)
{
    const QString network = QStringLiteral("Network");
    const QString countKey = QStringLiteral("CardCount");
    if (ReadVMKey(ctx, network, countKey).isEmpty())
        return true;
    int count = 0;
    if (!ReadNumberKey(ctx, network, countKey, &count, error))
        return false;
    PairedList cards;
    LoadNicCatalogue(ReadVMKey(ctx, QStringLiteral("General"), QStringLiteral("Arc")), machineId,
                     &cards);
    const int first = defaultIndex(cards);
    for (int n = 1; n <= count; ++n) {
        const ChoiceKeys keys = {QStringLiteral("Network Card %1").arg(n),
                                 QStringLiteral("Lan Card"), QStringLiteral("Lan Card ID"),
                                 QStringLiteral("LID")};
        *writes += ChoiceWrites(keys, cards.texts.value(first), first, cards.ids.value(first));
    }
    return true;
}

QString SelectedVmStoreFolder(const AppContext &ctx)
{
    DbfRow row;
    if (!FindStoreOfSelectedVM(ctx, &row))
        return QString();
    return StoredPathToNative(ctx.programFolder, row.value(StorePath));
}
