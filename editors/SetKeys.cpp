/*
 * Turns KEY=VALUE assignments into a list of VM file writes for the caller to store. PlanSetKeys
 * splits each assignment, finds its name in a table built once, and runs that entry's apply
 * function, which checks the value and collects the section, key and value entries. Successful
 * writes join the SetView, whose read looks at them before the file, so a later assignment sees
 * the earlier ones as if they were saved. The order of assignments therefore matters: machine=q35
 * has to come before firmware=uefi-secure. The first failure ends the plan and leaves the caller's
 * list as it was.
 */
#include "editors/SetKeys.h"

#include "editors/DriveEditors.h"
#include "editors/HardwareEditing.h"
#include "launch/MachineServices.h"
#include "platform/AppContext.h"
#include "platform/HostMemory.h"
#include "platform/Paths.h"

#include <QFileInfo>

namespace {

const QString General = QStringLiteral("General");
const QString Hardware = QStringLiteral("Hardware");
const QString Drives = QStringLiteral("Drives");

// Both bounds are allowed values. With 1 and 255 the text "300" fails with "Processors must be
// between 1 and 255". *n may already hold the refused number then, so callers use it only after
// true.
bool number(const QString &value, int low, int high, const QString &what, int *n, QString *error)
{
    if (!StrToInt(value, n)) {
        *error = NotValidIntegerMessage(value);
        return false;
    }
    if (*n < low || *n > high) {
        *error = QStringLiteral("%1 must be between %2 and %3").arg(what).arg(low).arg(high);
        return false;
    }
    return true;
}

// A file the machine is to use: it must be there; empty clears the drive.
bool existingFile(const QString &value, QString *absolute, QString *error)
{
    if (value.isEmpty()) {
        absolute->clear();
        return true;
    }
    // isFile also refuses a folder. A relative path is resolved against the current directory and
    // handed back absolute, so what is stored does not depend on where the command was run.
    const QFileInfo f(value);
    if (!f.isFile()) {
        *error = QStringLiteral("No image file at %1").arg(value);
        return false;
    }
    *absolute = f.absoluteFilePath();
    return true;
}

// The processor catalogue of the machine's architecture at its width.
CpuCatalogue cpuCatalogue(const SetView &v, int *widthIndex)
{
    // An empty or unknown CPUArc gives -1 from indexOf, which qMax turns into 0, the platform's
    // first width.
    const QString arc = v.read(General, QStringLiteral("Arc"));
    *widthIndex = qMax(0, WidthsFor(arc).indexOf(v.read(Hardware, QStringLiteral("CPUArc"))));
    CpuCatalogue c;
    LoadCpuCatalogue(arc, *widthIndex, &c);
    return c;
}

// The CPU dialog's writes for a width, processor and machine, with the card
// models reset when the machine changes between the PC types.
bool cpuWrites(const SetView &v, int widthIndex, const CpuCatalogue &c, int cpu, int machine,
               VMKeyWrites *writes, QString *error)
{
    // The width, processor and machine are written as one group, so the callers pass all three
    // even when the user changed one of them. value() is used for the lookups because it gives an
    // empty string for an index outside the list, where at() must not be called.
    const QString arc = v.read(General, QStringLiteral("Arc"));
    CpuChoice choice;
    choice.widthIndex = widthIndex;
    choice.width = WidthsFor(arc).value(widthIndex);
    choice.cpu = c.cpus.texts.value(cpu);
    choice.cpuId = c.cpus.ids.value(cpu);
    choice.machine = c.machines.texts.value(machine);
    choice.machineId = c.machines.ids.value(machine);
    *writes += CpuWrites(arc, choice);
    // MID still reads as the old machine here: the new writes sit in *writes and reach the view
    // only after the whole assignment has succeeded. Adding them to the view earlier would compare
    // the new machine with itself and the card models would not be reset.
    if (SwitchesPcType(v.read(Hardware, QStringLiteral("MID")), choice.machineId))
        return ResetNetworkCardModels(v.ctx(), v.vmPath(), choice.machineId, writes, error);
    return true;
}

bool setWidth(const SetView &v, const QString &value, VMKeyWrites *w, QString *error)
{
    const QString arc = v.read(General, QStringLiteral("Arc"));
    const QStringList widths = WidthsFor(arc);
    // The index is the position in WidthsFor. "64" gives 1, and on a platform with a single width
    // the size test refuses it with "The width is 32 for this platform"; any other text gives -1
    // and fails as well.
    const int index = value == QLatin1String("32") ? 0 : value == QLatin1String("64") ? 1 : -1;
    if (index < 0 || index >= widths.size()) {
        *error = QStringLiteral("The width is %1 for this platform")
                     .arg(widths.size() > 1 ? QStringLiteral("32 or 64") : QStringLiteral("32"));
        return false;
    }
    // Loaded for the requested width. cpuCatalogue would load the one for the width now set.
    CpuCatalogue c;
    LoadCpuCatalogue(arc, index, &c);
    // The machine type stays when the new width has it; the processor is the
    // width's first, as the CPU dialog selects after a width change.
    int machine = FindMachineIndex(c, v.read(Hardware, QStringLiteral("MachineType")));
    // Second try, by machine id, when the stored text is not in the new width's list. If that
    // fails too, the catalogue's default machine is taken below.
    if (machine < 0)
        machine = c.machines.ids.indexOf(v.read(Hardware, QStringLiteral("MID")));
    return cpuWrites(v, index, c, defaultIndex(c.cpus),
                     machine < 0 ? defaultIndex(c.machines) : machine, w, error);
}

// Serves both cpu= and machine=. The two current positions are looked up first, then the one the
// user named is replaced, so machine=q35 keeps the present processor. A current text that the
// catalogue does not have falls back to the default entry.
bool setCpuOrMachine(const SetView &v, const QString &value, bool machine, VMKeyWrites *w,
                     QString *error)
{
    int width = 0;
    const CpuCatalogue c = cpuCatalogue(v, &width);
    int cpu = FindCpuIndex(c, v.read(Hardware, QStringLiteral("CPUType")));
    int mt = FindMachineIndex(c, v.read(Hardware, QStringLiteral("MachineType")));
    if (cpu < 0)
        cpu = defaultIndex(c.cpus);
    if (mt < 0)
        mt = defaultIndex(c.machines);
    const int found = FindCatalogueEntry(
        machine ? c.machines : c.cpus, value,
        machine ? QStringLiteral("machine type") : QStringLiteral("processor"), error);
    if (found < 0)
        return false;
    (machine ? mt : cpu) = found;
    return cpuWrites(v, width, c, cpu, mt, w, error);
}

// Shared by the video and sound rows, which differ in their keys, their loader and the word used
// in messages. A loader that returns false means there is no list to choose from, which is
// reported apart from an unknown value.
bool setCard(const SetView &v, const QString &value, const ChoiceKeys &keys,
             bool (*load)(const QString &, PairedList *), const QString &kind, VMKeyWrites *w,
             QString *error)
{
    PairedList list;
    if (!load(v.read(General, QStringLiteral("Arc")), &list)) {
        *error = QStringLiteral("This platform has no %1 to choose").arg(kind);
        return false;
    }
    // i is a position in both lists of the catalogue, so the text, the number and the id written
    // next all describe the same card.
    const int i = FindCatalogueEntry(list, value, kind, error);
    if (i < 0)
        return false;
    *w += ChoiceWrites(keys, list.texts.at(i), i, list.ids.at(i));
    return true;
}

bool setNic(const SetView &v, const QString &value, VMKeyWrites *w, QString *error)
{
    int count = 0;
    // An empty count, a count that is not a number and a count below 1 all end in the same
    // message, because Network Card 1 must exist before its model can be set.
    if (!StrToInt(v.read(QStringLiteral("Network"), QStringLiteral("CardCount")), &count) ||
        count < 1) {
        *error = QStringLiteral("The virtual machine has no network card");
        return false;
    }
    PairedList list;
    // The list depends on the machine id as well as the architecture. Both are read through the
    // view, so a machine= given earlier in the same command already decides which models are
    // valid.
    LoadNicCatalogue(v.read(General, QStringLiteral("Arc")),
                     v.read(Hardware, QStringLiteral("MID")), &list);
    const int i = FindCatalogueEntry(list, value, QStringLiteral("network card"), error);
    if (i < 0)
        return false;
    // The three keys are written together to keep them on one model: "Lan Card ID" is the position
    // in the catalogue and LID is the catalogue's id.
    const QString card = QStringLiteral("Network Card 1");
    *w += VMKeyWrites{{card, QStringLiteral("Lan Card"), list.texts.at(i)},
                      {card, QStringLiteral("Lan Card ID"), QString::number(i)},
                      {card, QStringLiteral("LID"), list.ids.at(i)}};
    return true;
}

// Floppy 0 and the CD-ROM: an image turns the host drive off, as in their
// editors; an empty value empties the drive.
bool setRemovable(const SetView &v, const QString &value, const QString &key,
                  const QString &hostFlag, VMKeyWrites *w, QString *error)
{
    QString file;
    if (!existingFile(value, &file, error))
        return false;
    // The host drive is switched off only when an image is given and the flag is now on. Ejecting
    // with "cdrom=" leaves the flag alone and writes just an empty CDROM key.
    if (!file.isEmpty() && !hostFlag.isEmpty() && IsYes(v.read(Drives, hostFlag)))
        w->append({Drives, hostFlag, QStringLiteral("No")});
    // An empty value is written as it is; only a real path is converted by StoredMediaImage.
    w->append({Drives, key, file.isEmpty() ? file : StoredMediaImage(v.ctx().programFolder, file)});
    return true;
}

bool setHardDisk(const SetView &v, const QString &value, VMKeyWrites *w, QString *error)
{
    QString file;
    if (!existingFile(value, &file, error))
        return false;
    // When the VM's store folder cannot be found the absolute path is kept; otherwise
    // StoredDiskImage decides the form that is written.
    QString store;
    if (!file.isEmpty() && StoreFolderOfVM(v.ctx(), v.vmPath(), &store))
        file = StoredDiskImage(store, file);
    w->append({Drives, QStringLiteral("HDA"), file});
    return true;
}

// The position is what callers need: it selects the text in BootDriveItems and is itself stored as
// a number, so the two lists must keep the same order.
bool bootIndex(const QString &value, int *index, QString *error)
{
    *index = BootWordIndex(value);
    if (*index < 0)
        *error = QStringLiteral("Unknown boot drive %1 (valid: hd, floppy, cd, none)").arg(value);
    return *index >= 0;
}

// A word of a fixed list: its position, or -1 with the valid words.
int wordIndex(const QStringList &words, const QString &value, const QString &what, QString *error)
{
    // Matches the whole word with its case, so "VNC" is not "vnc". Callers use the position in a
    // parallel list of choices, and those lists must therefore keep the order of their words.
    const int i = words.indexOf(value);
    if (i < 0)
        *error = QStringLiteral("Unknown %1 %2 (valid: %3)").arg(what, value, words.join(", "));
    return i;
}

// Takes the lower-case words only; "Yes", as the VM file stores it, is refused. *yes is false
// after a failure.
bool yesNoWord(const QString &value, bool *yes, QString *error)
{
    *yes = value == QLatin1String("yes");
    if (*yes || value == QLatin1String("no"))
        return true;
    *error = QStringLiteral("The value is yes or no, not %1").arg(value);
    return false;
}

bool x86Only(const SetView &v, QString *error)
{
    if (v.read(General, QStringLiteral("Arc")) == QLatin1String("x86"))
        return true;
    *error = QStringLiteral("This row is for the x86 platform");
    return false;
}

// The Yes/No rows of today's hardware, as their switch in the Hardware view.
SetKey yesNoRow(const QString &name, const QString &help, int tag, bool onlyX86)
{
    // tag and onlyX86 are captured by value because the function stays in the table long after
    // this call has returned.
    return {name, QStringLiteral("yes|no"), help,
            [tag, onlyX86](const SetView &v, const QString &value, VMKeyWrites *w, QString *error) {
                bool yes = false;
                // The word is checked before the platform, so a mistyped value is reported as such
                // on any architecture. The tag must be one that HardwareYesNoSwitches contains,
                // since the switch found for it is dereferenced directly.
                if (!yesNoWord(value, &yes, error) || (onlyX86 && !x86Only(v, error)))
                    return false;
                *w += YesNoWrites(*FindYesNoSwitch(HardwareYesNoSwitches(), tag), yes);
                return true;
            }};
}

// An entry holds the name, the form of the value, the help text and the apply function. The order
// here is also the order of the names in the message for an unknown key. An apply function that
// returns false must set the error text; writes it has already collected are then dropped by
// PlanSetKeys.
QList<SetKey> makeTable()
{
    QList<SetKey> t;
    t.append({QStringLiteral("os"), QStringLiteral("TEXT"),
              QStringLiteral("operating system (any text)"),
              [](const SetView &, const QString &value, VMKeyWrites *w, QString *) {
                  w->append({General, QStringLiteral("Operating System"), value});
                  return true;
              }});
    t.append({QStringLiteral("ram"), QStringLiteral("MB"),
              QStringLiteral("memory, 1 to the host's memory"),
              [](const SetView &, const QString &value, VMKeyWrites *w, QString *error) {
                  int n = 0;
                  // qMax keeps the upper bound at 1 or more, so the range is not reversed if the
                  // host's memory is reported as 0. On a host with 16384 MB, 16384 is accepted and
                  // 16385 is refused.
                  if (!number(value, 1, qMax(1, PhysicalMemoryMb()), QStringLiteral("RAM (MB)"), &n,
                              error))
                      return false;
                  w->append({Hardware, QStringLiteral("RAM"), QString::number(n)});
                  return true;
              }});
    t.append({QStringLiteral("cpus"), QStringLiteral("N"), QStringLiteral("processors, 1 to 255"),
              [](const SetView &, const QString &value, VMKeyWrites *w, QString *error) {
                  int n = 0;
                  if (!number(value, 1, 255, QStringLiteral("Processors"), &n, error))
                      return false;
                  // Written from the parsed number and not from the text as typed.
                  w->append({Hardware, QStringLiteral("Processors"), QString::number(n)});
                  return true;
              }});
    // Belongs before cpu= in a command: setWidth selects the new width's default processor and so
    // replaces a model chosen earlier.
    t.append({QStringLiteral("width"), QStringLiteral("32|64"),
              QStringLiteral("processor width; the width's first processor"), setWidth});
    t.append({QStringLiteral("cpu"), QStringLiteral("ID"), QStringLiteral("processor model"),
              [](const SetView &v, const QString &value, VMKeyWrites *w, QString *error) {
                  return setCpuOrMachine(v, value, false, w, error);
              }});
    t.append({QStringLiteral("machine"), QStringLiteral("ID"), QStringLiteral("machine type"),
              [](const SetView &v, const QString &value, VMKeyWrites *w, QString *error) {
                  return setCpuOrMachine(v, value, true, w, error);
              }});
    t.append({QStringLiteral("nic"), QStringLiteral("MODEL"),
              QStringLiteral("model of network card 1"), setNic});
    t.append({QStringLiteral("video"), QStringLiteral("ID"), QStringLiteral("video card"),
              [](const SetView &v, const QString &value, VMKeyWrites *w, QString *error) {
                  return setCard(v, value, VideoCardKeys, &LoadVideoCatalogue,
                                 QStringLiteral("video card"), w, error);
              }});
    t.append({QStringLiteral("sound"), QStringLiteral("ID"), QStringLiteral("sound card"),
              [](const SetView &v, const QString &value, VMKeyWrites *w, QString *error) {
                  return setCard(v, value, SoundCardKeys, &LoadSoundCatalogue,
                                 QStringLiteral("sound card"), w, error);
              }});
    t.append({QStringLiteral("cdrom"), QStringLiteral("PATH"),
              QStringLiteral("CD-ROM image; empty to eject"),
              [](const SetView &v, const QString &value, VMKeyWrites *w, QString *error) {
                  return setRemovable(v, value, QStringLiteral("CDROM"),
                                      QStringLiteral("Use System CD"), w, error);
              }});
    t.append({QStringLiteral("floppy"), QStringLiteral("PATH"),
              QStringLiteral("floppy drive 0 image; empty to eject"),
              [](const SetView &v, const QString &value, VMKeyWrites *w, QString *error) {
                  return setRemovable(v, value, QStringLiteral("FloppyA"),
                                      QStringLiteral("USePCFloppy"), w, error);
              }});
    t.append({QStringLiteral("hda"), QStringLiteral("PATH"),
              QStringLiteral("hard disk 0 image; empty for none"), setHardDisk});
    t.append({QStringLiteral("boot"), QStringLiteral("hd|floppy|cd|none"),
              QStringLiteral("boot drive; also cancels a pending boot-once"),
              [](const SetView &, const QString &value, VMKeyWrites *w, QString *error) {
                  // For "cd" the position is 2: the item at 2 and the number 2 are written, and
                  // the empty boot-once key drops a one-time choice that would otherwise still be
                  // pending.
                  int i = 0;
                  if (!bootIndex(value, &i, error))
                      return false;
                  *w += VMKeyWrites{{Drives, QStringLiteral("Boot Drive"), BootDriveItems().at(i)},
                                    {Drives, QStringLiteral("Boot Drive ID"), QString::number(i)},
                                    {Drives, BootOnceKey(), QString()}};
                  return true;
              }});
    t.append({QStringLiteral("boot-once"), QStringLiteral("hd|floppy|cd|none"),
              QStringLiteral("drive the next launch boots first; none cancels"),
              [](const SetView &, const QString &value, VMKeyWrites *w, QString *error) {
                  // The drive is stored as its position only, so "cd" writes "2" and "hd" writes
                  // "0"; an empty value is what stands for no boot-once.
                  int i = 0;
                  if (!bootIndex(value, &i, error))
                      return false;
                  // "none" here means no boot-once, not "boot nothing".
                  w->append({Drives, BootOnceKey(), i == 3 ? QString() : QString::number(i)});
                  return true;
              }});
    t.append({QStringLiteral("firmware"), FirmwareWords().join(QLatin1Char('|')),
              QStringLiteral("firmware; uefi-secure needs machine=q35"),
              [](const SetView &v, const QString &value, VMKeyWrites *w, QString *error) {
                  const int i =
                      wordIndex(FirmwareWords(), value, QStringLiteral("firmware"), error);
                  if (i < 0 || !x86Only(v, error))
                      return false;
                  // 2 is the position of "uefi-secure" in FirmwareWords. The machine id comes from
                  // the view, so a machine=q35 earlier in the same command satisfies the test
                  // before anything is saved.
                  if (i == 2 && v.read(Hardware, QStringLiteral("MID")) != QLatin1String("q35")) {
                      *error = QStringLiteral("UEFI with Secure Boot needs the q35 chipset "
                                              "(machine=q35 before firmware=uefi-secure)");
                      return false;
                  }
                  *w += FirmwareWrites(FirmwareChoices().at(i), false, QString(), QString());
                  return true;
              }});
    t.append(yesNoRow(QStringLiteral("tpm"), QStringLiteral("a TPM 2.0 chip, from swtpm"),
                      HardwareTag::Tpm, true));
    t.append({QStringLiteral("disk-bus"), DiskBusWords().join(QLatin1Char('|')),
              QStringLiteral("bus of hard disk 0"),
              [](const SetView &, const QString &value, VMKeyWrites *w, QString *error) {
                  // The position picks the stored name from DiskBusChoices, and the letter A
                  // limits the change to the first hard disk.
                  const int i = wordIndex(DiskBusWords(), value, QStringLiteral("disk bus"), error);
                  if (i < 0)
                      return false;
                  *w += DiskBusWrites(QLatin1Char('A'), DiskBusChoices().at(i));
                  return true;
              }});
    t.append({QStringLiteral("display"), DisplayWords().join(QLatin1Char('|')),
              QStringLiteral("display; VNC and SPICE on 127.0.0.1 unless display-remote=yes"),
              [](const SetView &, const QString &value, VMKeyWrites *w, QString *error) {
                  const int i = wordIndex(DisplayWords(), value, QStringLiteral("display"), error);
                  if (i < 0)
                      return false;
                  // Only the Display key changes; a stored display-remote setting stays as it is
                  // when the display is switched.
                  w->append({Hardware, QStringLiteral("Display"), DisplayChoices().at(i)});
                  return true;
              }});
    t.append({QStringLiteral("display-remote"), QStringLiteral("yes|no"),
              QStringLiteral("VNC/SPICE reachable from other computers (needs a password)"),
              [](const SetView &v, const QString &value, VMKeyWrites *w, QString *error) {
                  // "no" is accepted without looking for a password. For "yes" the mark is read
                  // through the view, so display-password=- followed by display-remote=yes works
                  // in one command, while the reverse order fails unless the mark was already
                  // stored.
                  bool yes = false;
                  if (!yesNoWord(value, &yes, error))
                      return false;
                  // Never an open display: the password comes first.
                  if (yes && v.read(Hardware, QStringLiteral("Display Password")) !=
                                 QLatin1String("Yes")) {
                      *error = QStringLiteral("A display reachable from other computers needs a "
                                              "password: add display-password=- before it");
                      return false;
                  }
                  *w += YesNoWrites(
                      *FindYesNoSwitch(HardwareYesNoSwitches(), HardwareTag::DisplayRemote), yes);
                  return true;
              }});
    t.append({QStringLiteral("display-password"), QStringLiteral("-"),
              QStringLiteral("asks for the display password (never on the command line)"),
              [](const SetView &, const QString &value, VMKeyWrites *w, QString *error) {
                  // Any other text is refused, so a password typed as the value does not get into
                  // the planned writes.
                  if (value != QLatin1String("-")) {
                      *error = QStringLiteral("The password is asked for, not given: "
                                              "display-password=-");
                      return false;
                  }
                  // Just the mark that a password exists; the password text is not part of the
                  // plan.
                  w->append({Hardware, QStringLiteral("Display Password"), QStringLiteral("Yes")});
                  return true;
              }});
    t.append({QStringLiteral("audio"), AudioWords().join(QLatin1Char('|')),
              QStringLiteral("sound library"),
              [](const SetView &, const QString &value, VMKeyWrites *w, QString *error) {
                  // The words are the ids of AudioLibraries, so the position found here is
                  // directly the index AudioWordWrites expects.
                  const int i =
                      wordIndex(AudioWords(), value, QStringLiteral("sound library"), error);
                  if (i < 0)
                      return false;
                  *w += AudioWordWrites(i);
                  return true;
              }});
    t.append(yesNoRow(QStringLiteral("rng"), QStringLiteral("VirtIO random number generator"),
                      HardwareTag::Rng, false));
    t.append(yesNoRow(QStringLiteral("balloon"), QStringLiteral("VirtIO memory balloon"),
                      HardwareTag::Balloon, false));
    return t;
}

} // namespace

QString SetView::read(const QString &section, const QString &key) const
{
    // The last pending write of the key wins, as it would in the file.
    for (int i = m_pending.size() - 1; i >= 0; --i) {
        // Section and key are compared without regard to case. An empty pending value is an answer
        // too: after "cdrom=" a read of CDROM gives the empty text and not the path still in the
        // file.
        const auto &e = m_pending.at(i);
        if (e.section.compare(section, Qt::CaseInsensitive) == 0 &&
            e.key.compare(key, Qt::CaseInsensitive) == 0)
            return e.value;
    }
    return ReadVMKey(m_vmPath, section, key);
}

// Built on the first call and kept for the rest of the program. The list is constant, so the
// pointers FindSetKey returns into it stay valid.
const QList<SetKey> &SetKeys()
{
    static const QList<SetKey> table = makeTable();
    return table;
}

// The name must match exactly, case included; nullptr means there is no such key.
const SetKey *FindSetKey(const QString &name)
{
    for (const SetKey &k : SetKeys())
        if (k.name == name)
            return &k;
    return nullptr;
}

bool PlanSetKeys(const AppContext &ctx, const QString &vmPath, const QStringList &assignments,
                 VMKeyWrites *writes, QString *error)
{
    SetView view(ctx, vmPath);
    for (const QString &a : assignments) {
        // Splits at the first '=', so a value may contain more of them: "hda=/a=b.img" gives the
        // name hda and the value /a=b.img. No '=' gives -1 and an empty name gives 0, and both are
        // refused; "cdrom=" passes with an empty value.
        const int eq = a.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("Expected KEY=VALUE, not %1").arg(a);
            return false;
        }
        const QString name = a.left(eq);
        const SetKey *key = FindSetKey(name);
        if (!key) {
            QStringList names;
            for (const SetKey &k : SetKeys())
                names << k.name;
            *error = QStringLiteral("Unknown key %1 (valid: %2)").arg(name, names.join(", "));
            return false;
        }
        // A fresh list for each assignment, so that an apply function that fails halfway leaves
        // none of its writes in the view.
        VMKeyWrites w;
        QString problem;
        if (!key->apply(view, a.mid(eq + 1), &w, &problem)) {
            *error = name + QStringLiteral(": ") + problem;
            return false;
        }
        // Must happen before the next assignment is applied, since that one reads its current
        // values through the view. *writes is set after the loop, once all assignments have
        // succeeded.
        view.add(w);
    }
    *writes = view.pending();
    return true;
}

// Looks for an exact id first and then for an exact text. Ids can repeat in a catalogue, and an id
// then selects its first entry; a later one is reached by its text. The result is a position valid
// in both lists, or -1 with the message set.
int FindCatalogueEntry(const PairedList &list, const QString &value, const QString &kind,
                       QString *error)
{
    int i = list.ids.indexOf(value);
    if (i < 0)
        i = list.texts.indexOf(value);
    if (i < 0) {
        // Works on a copy, because removing repeats from the catalogue's own list would shift its
        // ids against its texts.
        QStringList ids = list.ids;
        ids.removeDuplicates();
        *error = QStringLiteral("Unknown %1 %2 (valid: %3)").arg(kind, value, ids.join(", "));
    }
    return i;
}

// The order is fixed by its users: the position is stored in the VM file, it indexes
// BootDriveItems, and the boot-once row tests for 3 to recognise "none".
int BootWordIndex(const QString &word)
{
    static const QStringList words = {QStringLiteral("hd"), QStringLiteral("floppy"),
                                      QStringLiteral("cd"), QStringLiteral("none")};
    return words.indexOf(word);
}

// Same order as FirmwareChoices. The firmware row tests position 2 for the Secure Boot rule, so a
// new word belongs at the end.
QStringList FirmwareWords()
{
    return {QStringLiteral("bios"), QStringLiteral("uefi"), QStringLiteral("uefi-secure")};
}

// Positions index DisplayChoices, so a word added here needs its stored name at the same place
// there.
QStringList DisplayWords()
{
    return {QStringLiteral("gtk"), QStringLiteral("sdl"), QStringLiteral("vnc"),
            QStringLiteral("spice"), QStringLiteral("none")};
}

QStringList DiskBusWords()
{
    return {QStringLiteral("ide"), QStringLiteral("scsi"), QStringLiteral("virtio")};
}

QStringList AudioWords()
{
    return AudioLibraries().ids;
}

// index must be a valid position in AudioLibraries, as at() does no fallback; the audio row
// rejects -1 before calling. The choice is stored in three forms, text, position and id, all taken
// from the same entry.
VMKeyWrites AudioWordWrites(int index)
{
    const PairedList libs = AudioLibraries();
    const QString A = QStringLiteral("Advanced");
    return {{A, QStringLiteral("Audio Output"), libs.texts.at(index)},
            {A, QStringLiteral("AOID"), QString::number(index)},
            {A, QStringLiteral("AOItem"), libs.ids.at(index)}};
}
