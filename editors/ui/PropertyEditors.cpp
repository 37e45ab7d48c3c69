/*
 * Maps row tags to edit handlers in three tables, one each for the hardware, drive and advanced
 * views, filled once by the constructor. A double-click looks up its tag and calls the handler
 * found. A typical handler reads the stored keys, fills a dialog, turns an accepted result into a
 * set of key writes for write(), and calls refill() once that succeeds. Several rows share a
 * dialog, so a handler has to load its state before showing it and undo special settings
 * afterwards. Failed reads and writes are reported through fail().
 */
#include "editors/ui/PropertyEditors.h"

#include "creation/ui/TSelOPSys.h"
#include "editors/AdvancedEditing.h"
#include "editors/ui/TInputFrm.h"
#include "editors/ui/TKeyb.h"
#include "editors/ui/TProc.h"
#include "editors/ui/TSELEXE.h"
#include "editors/ui/TSelAudioLib.h"
#include "editors/ui/TSelChoice.h"
#include "editors/ui/TSelCPU.h"
#include "editors/ui/TSelDate.h"
#include "editors/ui/TSelMemory.h"
#include "editors/ui/TSelProc.h"
#include "editors/ui/TSelSound.h"
#include "editors/ui/TSelWindow.h"
#include "editors/ui/TVidCard.h"
#include "editors/ui/TYesNo.h"
#include "launch/MachineServices.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace {

const QString General = QStringLiteral("General");
const QString Hardware = QStringLiteral("Hardware");

} // namespace

// Each dialog member is given a factory instead of a finished dialog, and the handlers obtain the
// dialog through get(). Two factories hold a reference to ctx, so the context must outlive this
// object.
PropertyEditors::PropertyEditors(AppContext &ctx, QWidget *owner, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_selMemory([owner] { return new TSelMemory(owner); })
    , m_selProc([owner] { return new TSelProc(owner); })
    , m_yesNo([owner] { return new TYesNo(owner); })
    , m_selSound([owner] { return new TSelSound(owner); })
    , m_selWindow([owner] { return new TSelWindow(owner); })
    , m_inputFrm([owner, &ctx] { return new TInputFrm(ctx.prompter, ctx.programFolder, owner); })
    , m_keyb([owner] { return new TKeyb(owner); })
    , m_proc([owner] { return new TProc(owner); })
    , m_selCpu([owner] { return new TSelCPU(owner); })
    , m_vidCard([owner] { return new TVidCard(owner); })
    , m_selExe([owner, &ctx] { return new TSELEXE(ctx.prompter, owner); })
    , m_selAudioLib([owner] { return new TSelAudioLib(owner); })
    , m_selDate([owner] { return new TSelDate(owner); })
    , m_selChoice([owner] { return new TSelChoice(owner); })
    , m_selOpsys([owner] { return new TSelOPSys(owner); })
{
    addHardwareEditors();
    addDriveEditors();
    addAdvancedEditors();
}

// Defined here, where the dialog headers are included, so that destroying the members sees
// complete dialog types.
PropertyEditors::~PropertyEditors() = default;

// A new dialog member has to be added here as well as to the constructor, or callers walking this
// list will miss it.
QList<QDialog *> PropertyEditors::dialogs()
{
    return {m_selMemory.get(), m_selProc.get(),   m_yesNo.get(),   m_selSound.get(),
            m_selWindow.get(), m_inputFrm.get(),  m_keyb.get(),    m_proc.get(),
            m_selCpu.get(),    m_vidCard.get(),   m_selExe.get(),  m_selAudioLib.get(),
            m_selDate.get(),   m_selChoice.get(), m_selOpsys.get()};
}

// The yes/no handlers keep a reference to their switch entry, so the list behind
// HardwareYesNoSwitches() must live as long as the table; the same holds for the advanced
// switches.
void PropertyEditors::addHardwareEditors()
{
    using namespace HardwareTag;
    m_hardware.insert(Ram, [this](const QString &) {
        editNumber(m_selMemory.get(), Hardware, QStringLiteral("RAM"));
    });
    m_hardware.insert(Processors, [this](const QString &) {
        editNumber(m_selProc.get(), Hardware, QStringLiteral("Processors"));
    });
    m_hardware.insert(OperatingSystem, [this](const QString &) { editOperatingSystem(); });
    m_hardware.insert(CpuType, [this](const QString &) { editCpu(); });
    // Processor and machine type open the same dialog, whose choice is written as a whole.
    m_hardware.insert(MachineType, [this](const QString &) { editCpu(); });
    for (const YesNoSwitch &s : HardwareYesNoSwitches())
        if (s.tag != EnableSound)
            m_hardware.insert(s.tag, [this, &s](const QString &) { editYesNo(s); });
    // Left out of the loop above because switching sound also needs the sound catalogue, which a
    // plain yes/no edit does not load.
    m_hardware.insert(EnableSound, [this](const QString &) { editSoundSwitch(); });
    m_hardware.insert(SoundCard, [this](const QString &) {
        editCatalogueChoice(m_selSound.get(), SoundCardKeys, &LoadSoundCatalogue);
    });
    m_hardware.insert(VideoCard, [this](const QString &) {
        editCatalogueChoice(m_vidCard.get(), VideoCardKeys, &LoadVideoCatalogue);
    });
    m_hardware.insert(Firmware, [this](const QString &) { editFirmware(); });
    m_hardware.insert(Display, [this](const QString &) { editTextChoice(Display); });
    m_hardware.insert(DisplayPassword, [this](const QString &) { editDisplayPassword(); });
    m_hardware.insert(VmStore, [this](const QString &) { openStoreFolder(); });
    // UsbDevices (63) belongs to the USB devices dialog; network cards (57),
    // serial (72) and parallel ports (73) to their own editors.
}

void PropertyEditors::addDriveEditors()
{
    // The drive editors go here, one entry per row tag.
    for (int tag = DriveBusTag::DiskA; tag <= DriveBusTag::DiskD; ++tag)
        m_drives.insert(tag, [this, tag](const QString &) {
            // A position of -1 means no choice was made. The bus letter comes from the distance to
            // the first tag, so the four tags must be consecutive: DiskA + 2 gives 'C'. Each tag
            // also needs an entry in the text choices, as the lookup result is dereferenced
            // untested.
            const int position = editTextChoiceDialog(tag);
            if (position >= 0 &&
                write(DiskBusWrites(QLatin1Char(char('A' + tag - DriveBusTag::DiskA)),
                                    FindTextChoice(tag)->choices.at(position))))
                refill();
        });
}

void PropertyEditors::addAdvancedEditors()
{
    using namespace AdvancedTag;
    // QemuPath (5) belongs to the path dialog's editor.
    m_advanced.insert(KernelImage, [this](const QString &) {
        editImageFile(QStringLiteral("Kernel"), QStringLiteral("Kernel Image:"));
    });
    m_advanced.insert(InitrdImage, [this](const QString &) {
        editImageFile(QStringLiteral("Initrd"), QStringLiteral("Initrd Image:"));
    });
    // Only the tag is captured here; editText() looks the setting up again when the row is opened.
    for (const TextSetting &s : TextSettings())
        m_advanced.insert(s.tag, [this, tag = s.tag](const QString &) { editText(tag); });
    m_advanced.insert(
        VncKeyboard, [this](const QString &) { editListPosition(m_keyb.get(), KeyboardKeys, -1); });
    m_advanced.insert(SoundLibrary, [this](const QString &) { editSoundLibrary(); });
    m_advanced.insert(ProcessPriority,
                      [this](const QString &) { editListPosition(m_proc.get(), ProcessKeys, -1); });
    m_advanced.insert(AdvancedTag::StartTime, [this](const QString &) { editStartTime(); });
    for (const YesNoSwitch &s : AdvancedYesNoSwitches())
        m_advanced.insert(s.tag, [this, &s](const QString &) { editYesNo(s); });
    m_advanced.insert(VncServer, [this](const QString &) { editVncServer(); });
    // The refill sits in this wrapper because editVncServer() also calls editVncNumber() and
    // refills by itself.
    m_advanced.insert(VncNumber, [this](const QString &) {
        if (editVncNumber())
            refill();
    });
}

// A tag without an entry is ignored, so rows that belong to other editors can be sent here too.
// The lookup uses constFind() because indexing could add an empty handler for an unknown tag.
void PropertyEditors::HLVDblClick(int tag, const QString &item)
{
    if (const auto it = m_hardware.constFind(tag); it != m_hardware.constEnd())
        (*it)(item);
}

void PropertyEditors::DLVDblClick(int tag, const QString &item)
{
    // The entries here are the bus rows of disks A to D; the other drive rows fall through.
    if (const auto it = m_drives.constFind(tag); it != m_drives.constEnd())
        (*it)(item);
}

void PropertyEditors::ALVDblClick(int tag, const QString &item)
{
    if (const auto it = m_advanced.constFind(tag); it != m_advanced.constEnd())
        (*it)(item);
}

// Returns the chosen position, or -1 both for Cancel and for OK with nothing selected, so callers
// may use any result from 0 up as an index into the choices. The tag must have a text choice,
// since the lookup is not tested.
int PropertyEditors::editTextChoiceDialog(int tag)
{
    const TextChoice &c = *FindTextChoice(tag);
    auto *d = m_selChoice.get();
    d->prepare(c.caption, c.label, c.choices);
    d->select(TextChoicePosition(c, ReadVMKey(vm(), c.section, c.key)));
    if (!show(d) || d->position() < 0)
        return -1;
    return d->position();
}

void PropertyEditors::editTextChoice(int tag)
{
    const int position = editTextChoiceDialog(tag);
    const TextChoice &c = *FindTextChoice(tag);
    // What goes into the file is the text of the choice, not its position, so the stored value
    // does not depend on the order of the list.
    if (position >= 0 && write({{c.section, c.key, c.choices.at(position)}}))
        refill();
}

void PropertyEditors::editFirmware()
{
    const int position = editTextChoiceDialog(HardwareTag::Firmware);
    if (position < 0)
        return;
    // The position comes from the text choice of the firmware row, so that list and
    // FirmwareChoices() must have the same order.
    const QString firmware = FirmwareChoices().at(position);
    bool toQ35 = false;
    if (firmware == QLatin1String(kFirmwareUefiSecure) &&
        ReadVMKey(vm(), Hardware, QStringLiteral("MID")) != QLatin1String("q35")) {
        // Secure Boot runs only on q35; switching the chipset is the user's call.
        if (m_ctx.prompter->message(MsgType::Confirmation,
                                    QStringLiteral("UEFI with Secure Boot needs the q35 chipset. "
                                                   "Switch this machine to q35 ?"),
                                    MsgButtons::YesNo) != MsgAnswer::Yes)
            return;
        // Only noted here: the chipset change joins the firmware in one set of writes. Answering
        // No has already returned, which drops the firmware choice as well.
        toQ35 = true;
    }
    if (write(FirmwareWrites(firmware, toQ35, ReadVMKey(vm(), General, QStringLiteral("Arc")),
                             ReadVMKey(vm(), Hardware, QStringLiteral("CPUArc")))))
        refill();
}

// Borrows the text dialog that editText() also uses. Echo mode and text are therefore put back
// right after the dialog closes and before any return, so that the password does not linger and
// later text rows are readable again.
void PropertyEditors::editDisplayPassword()
{
    auto *d = m_inputFrm.get();
    d->prepare(QStringLiteral("Display Password"),
               QStringLiteral("Password other computers give to see this machine's display:"),
               QString(), false, false);
    d->Text->setEchoMode(QLineEdit::Password);
    const bool ok = show(d);
    const QString password = d->Text->text();
    d->Text->clear();
    d->Text->setEchoMode(QLineEdit::Normal);
    d->finish();
    if (!ok)
        return;
    if (password.isEmpty())
        return fail(QStringLiteral("The display password cannot be empty"));
    QString error;
    // The password is stored first and the flag after it, so a failure here leaves the flag as it
    // was. The machine's key receives just "Yes"; the password itself goes through
    // WriteDisplayPassword().
    if (!WriteDisplayPassword(m_ctx, vm(), password, &error))
        return fail(error);
    if (write({{Hardware, QStringLiteral("Display Password"), QStringLiteral("Yes")}}))
        refill();
}

bool PropertyEditors::show(QDialog *dialog)
{
    return m_ctx.prompter->execDialog(dialog) == QDialog::Accepted;
}

// Reports its own failure, so callers can chain it with && and need no message of their own.
bool PropertyEditors::write(const VMKeyWrites &keys)
{
    QString error;
    if (WriteVMKeys(vm(), keys, &error))
        return true;
    fail(error);
    return false;
}

void PropertyEditors::fail(const QString &message)
{
    m_ctx.prompter->message(MsgType::Error, message, MsgButtons::Ok);
}

// The result says whether the question was answered, not what the answer was: Cancel gives false
// and leaves *yes untouched, while "No" gives true with *yes false.
bool PropertyEditors::askYesNo(const YesNoSwitch &s, bool *yes)
{
    auto *d = m_yesNo.get();
    d->ask(s.question, IsYes(ReadVMKey(vm(), s.section, s.key)));
    if (!show(d))
        return false;
    *yes = d->answeredYes();
    return true;
}

void PropertyEditors::editNumber(TSpinDialog *d, const QString &section, const QString &key)
{
    int value = 0;
    QString error;
    // A number that cannot be read ends the edit before the dialog opens, so the initial 0 is
    // never offered in its place.
    if (!ReadNumberKey(m_ctx, vm(), section, key, &value, &error))
        return fail(error);
    d->setStoredValue(value);
    if (show(d) && write({{section, key, d->valueText()}}))
        refill();
}

void PropertyEditors::editOperatingSystem()
{
    auto *d = m_selOpsys.get();
    const QString key = QStringLiteral("Operating System");
    const QString stored = ReadVMKey(vm(), General, key);
    d->fill(m_ctx, stored);
    int last = -1;
    // The search runs to the end, so of several equal names the last wins: matches at 2 and 5
    // select 5. Without a match, last stays -1 and nothing is selected.
    for (int i = 0; i < d->Opsys->count(); ++i)
        if (d->Opsys->itemText(i) == stored)
            last = i;
    d->Opsys->setCurrentIndex(last);
    // This has to follow setCurrentIndex(), since changing the selection can replace the text in
    // the edit field.
    if (last < 0)
        d->Opsys->setEditText(stored); // a name typed once stays
    // currentText() covers both cases, a picked entry and a name typed by hand.
    if (show(d) && write({{General, key, d->Opsys->currentText()}}))
        refill();
}

void PropertyEditors::editCpu()
{
    auto *d = m_selCpu.get();
    const QString arc = ReadVMKey(vm(), General, QStringLiteral("Arc"));
    d->prepare(arc, ReadVMKey(vm(), Hardware, QStringLiteral("CPUArc")));
    d->selectCpu(ReadVMKey(vm(), Hardware, QStringLiteral("CPUType")));
    d->selectMachine(ReadVMKey(vm(), Hardware, QStringLiteral("MachineType")));
    if (!show(d))
        return;
    const CpuChoice choice = d->choice();
    VMKeyWrites keys = CpuWrites(arc, choice);
    QString cardError;
    // Compares the new machine with the stored MID, so it must run before the write. The card
    // changes are appended to keys and go out together with the processor choice.
    if (SwitchesPcType(ReadVMKey(vm(), Hardware, QStringLiteral("MID")), choice.machineId))
        ResetNetworkCardModels(m_ctx, vm(), choice.machineId, &keys, &cardError);
    if (!write(keys))
        return;
    // A problem with the cards was held back until here because it does not stop the processor and
    // machine change, which is already stored. The refill follows in either case.
    if (!cardError.isEmpty())
        fail(cardError);
    refill();
}

void PropertyEditors::editYesNo(const YesNoSwitch &s)
{
    bool yes = false;
    if (askYesNo(s, &yes) && write(YesNoWrites(s, yes)))
        refill();
}

void PropertyEditors::editSoundSwitch()
{
    bool yes = false;
    if (!askYesNo(*FindYesNoSwitch(HardwareYesNoSwitches(), HardwareTag::EnableSound), &yes))
        return;
    // The catalogue is loaded only when sound is turned on; for "No" the writes are built from an
    // empty list.
    PairedList sound;
    if (yes)
        LoadSoundCatalogue(ReadVMKey(vm(), General, QStringLiteral("Arc")), &sound);
    if (write(SoundSwitchWrites(yes, sound)))
        refill();
}

void PropertyEditors::editCatalogueChoice(TChoiceDialog *d, const ChoiceKeys &keys,
                                          bool (*load)(const QString &, PairedList *))
{
    PairedList entries;
    if (load(ReadVMKey(vm(), General, QStringLiteral("Arc")), &entries)) {
        // The video case is recognised by the function pointer itself, so passing
        // LoadVideoCatalogue wrapped in another function would skip this step.
        if (load == &LoadVideoCatalogue)
            DropVideoCardsEmulatorLacks(m_ctx, vm(), &entries);
        d->setEntries(entries);
    } else
        d->select(0); // no list for the architecture: the last one stays
    // The stored position only tells whether a choice was ever made; the entry is found by name.
    // Positions can shift when cards are dropped from the list: with one removed ahead of it, the
    // entry at 3 is now at 2.
    if (!ReadVMKey(vm(), keys.section, keys.positionKey).isEmpty())
        d->select(d->find(ReadVMKey(vm(), keys.section, keys.nameKey)));
    if (show(d) && write(ChoiceWrites(keys, d->text(), d->position(), d->id())))
        refill();
}

// Opens a folder and writes nothing, so no refill follows. An empty folder name does nothing.
void PropertyEditors::openStoreFolder()
{
    const QString folder = VmStoreFolder(m_ctx, vm());
    if (!folder.isEmpty())
        m_ctx.shell->open(folder);
}

// Serves the kernel and initrd rows, which sit in the advanced view although their keys are in the
// Hardware section.
void PropertyEditors::editImageFile(const QString &key, const QString &label)
{
    auto *d = m_selExe.get();
    d->prepare(label, ReadVMKey(vm(), Hardware, key), DefaultEmulatorFolder(m_ctx.programFolder));
    if (!show(d))
        return;
    // Both the picked file and the text of the field are handed over, and the function's result,
    // not the raw text, is what gets stored.
    const QString value = ImageFileToStore(m_ctx.programFolder, d->picked(), d->ExeName->text());
    if (write({{Hardware, key, value}}))
        refill();
}

void PropertyEditors::editText(int tag)
{
    const TextSetting &s = *FindTextSetting(tag);
    auto *d = m_inputFrm.get();
    d->prepare(s.groupTitle, s.label, TextPrefill(s, ReadVMKey(vm(), s.section, s.key)),
               s.extra == TextSetting::Extra::VmName, s.extra == TextSetting::Extra::Bios);
    const bool ok = show(d);
    // finish() runs after Cancel too, so the shared dialog is tidied up either way. The text is
    // read after it, so finish() must leave the field alone.
    d->finish();
    if (ok && write({{s.section, s.key, TextToStore(s, d->Text->text())}}))
        refill();
}

// The last argument is handed to ReadPositionKey() for the case of an empty key; both callers give
// -1. A stored position that cannot be read is reported and the dialog stays closed.
void PropertyEditors::editListPosition(TChoiceDialog *d, const ChoiceKeys &keys, int emptyPosition)
{
    int position = -1;
    QString error;
    if (!ReadPositionKey(m_ctx, vm(), keys.section, keys.positionKey, emptyPosition, &position,
                         &error))
        return fail(error);
    d->select(position);
    if (show(d) && write(ChoiceWrites(keys, d->text(), d->position(), d->id())))
        refill();
}

void PropertyEditors::editSoundLibrary()
{
    // Chosen by the stored id: a Windows-era library shows as the desktop's
    // sound server, which is what it plays through.
    auto *d = m_selAudioLib.get();
    // Unlike editListPosition(), this ignores the stored position and so has no read error to
    // report.
    d->select(
        AudioLibraryPosition(ReadVMKey(vm(), AudioOutputKeys.section, AudioOutputKeys.idKey)));
    if (show(d) && write(ChoiceWrites(AudioOutputKeys, d->text(), d->position(), d->id())))
        refill();
}

void PropertyEditors::editStartTime()
{
    const QString key = QStringLiteral("Start Time");
    const QString advanced = QStringLiteral("Advanced");
    StartTime start;
    QString error;
    // A stored time that cannot be parsed is reported with its place in the file, and the dialog
    // does not open, so it is not replaced by accident.
    if (!ParseStartTime(ReadVMKey(vm(), advanced, key), &start, &error,
                        KeyLocation(key, advanced, vm())))
        return fail(error);
    auto *d = m_selDate.get();
    // With the form Other the date field keeps what it held before, and only the hour is taken
    // over.
    if (start.form != StartTime::Form::Other)
        d->SDate->setDate(start.date);
    // The list index is used as the hour in both directions, so the entries must start at hour 0
    // and go up by one: 14 selects index 14, and index 14 is saved as hour 14.
    d->STime->setCurrentIndex(start.hour);
    if (show(d) &&
        write({{advanced, key, FormatStartTime(d->SDate->date(), d->STime->currentIndex())}}))
        refill();
}

void PropertyEditors::editVncServer()
{
    bool yes = false;
    if (!askYesNo(VncServerSwitch(), &yes) || !write(VncServerWrites(yes)))
        return;
    // After "Yes" the display number is asked at once; the server stays on
    // whatever that dialog's result.
    if (yes)
        editVncNumber();
    // Runs once for both edits, even if the number dialog was cancelled or failed, because the
    // server switch has already been written by then.
    refill();
}

// Works like editNumber() but leaves the refill to the caller: true means a number was written,
// false covers Cancel as well as a failure already reported.
bool PropertyEditors::editVncNumber()
{
    const QString key = QStringLiteral("VNC Number");
    int value = 0;
    QString error;
    if (!ReadNumberKey(m_ctx, vm(), Hardware, key, &value, &error)) {
        fail(error);
        return false;
    }
    auto *d = m_selWindow.get();
    d->setStoredValue(value);
    return show(d) && write({{Hardware, key, d->valueText()}});
}
