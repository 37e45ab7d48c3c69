#pragma once

#include "editors/HardwareEditing.h"
#include "platform/ui/OnFirstUse.h"

#include <QHash>
#include <QObject>

#include <functional>

class QDialog;
class QWidget;
class TChoiceDialog;
class TInputFrm;
class TKeyb;
class TProc;
class TSELEXE;
class TSelAudioLib;
class TSelCPU;
class TSelChoice;
class TSelDate;
class TSelMemory;
class TSelOPSys;
class TSelProc;
class TSelSound;
class TSelWindow;
class TSpinDialog;
class TVidCard;
class TYesNo;
struct AppContext;
struct ChoiceKeys;
struct PairedList;

// The editors behind the rows of the three property views. Each view has one
// dispatch table from row tag to editor; an editor pre-fills its dialog from
// the selected VM's file, writes its keys on OK as one change of the file,
// and then asks for the views to be filled again. Cancel writes nothing.
class PropertyEditors : public QObject
{
    Q_OBJECT
public:
    // Runs the editor of one row; item is the card or port number of card
    // and port rows, empty for the others.
    using RowEditor = std::function<void(const QString &item)>;

    // The editors' dialogs belong to owner and are built on first use.
    PropertyEditors(AppContext &ctx, QWidget *owner, QObject *parent = nullptr);
    ~PropertyEditors() override;

    // Every dialog of the editors, built now where not yet.
    QList<QDialog *> dialogs();

    bool hasHardwareEditor(int tag) const { return m_hardware.contains(tag); }
    bool hasAdvancedEditor(int tag) const { return m_advanced.contains(tag); }
    bool hasDriveEditor(int tag) const { return m_drives.contains(tag); }

    // The machine the editors work on.
    SelectedMachine selectedVm;

public slots:
    void HLVDblClick(int tag, const QString &item);
    void DLVDblClick(int tag, const QString &item);
    void ALVDblClick(int tag, const QString &item);

signals:
    // An editor changed the VM's file: the three views must be filled again.
    void propertyViewsChanged();

private:
    // The dispatch tables, one per view. Editors of other parts of the
    // program are added to these.
    void addHardwareEditors();
    void addDriveEditors();
    void addAdvancedEditors();

    // Hardware view.
    void editNumber(TSpinDialog *d, const QString &section, const QString &key);
    void editOperatingSystem();
    void editCpu();
    void editYesNo(const YesNoSwitch &s);
    void editSoundSwitch();
    void editCatalogueChoice(TChoiceDialog *d, const ChoiceKeys &keys,
                             bool (*load)(const QString &, PairedList *));
    void openStoreFolder();
    // Advanced view.
    void editImageFile(const QString &key, const QString &label);
    void editText(int tag);
    void editListPosition(TChoiceDialog *d, const ChoiceKeys &keys, int preselect);
    void editStartTime();
    void editVncServer();
    void editSoundLibrary();
    void editFirmware();
    void editDisplayPassword();
    void editTextChoice(int tag);
    // Shows the choice dialog of tag; the chosen position, or -1.
    int editTextChoiceDialog(int tag);
    bool editVncNumber(); // true when it wrote the number

    QString vm() const { return selectedVm ? selectedVm() : QString(); }
    bool askYesNo(const YesNoSwitch &s, bool *yes);
    bool show(QDialog *dialog);
    bool write(const VMKeyWrites &keys);
    void fail(const QString &message);
    void refill() { emit propertyViewsChanged(); }

    AppContext &m_ctx;
    OnFirstUse<TSelMemory> m_selMemory;
    OnFirstUse<TSelProc> m_selProc;
    OnFirstUse<TYesNo> m_yesNo;
    OnFirstUse<TSelSound> m_selSound;
    OnFirstUse<TSelWindow> m_selWindow;
    OnFirstUse<TInputFrm> m_inputFrm;
    OnFirstUse<TKeyb> m_keyb;
    OnFirstUse<TProc> m_proc;
    OnFirstUse<TSelCPU> m_selCpu;
    OnFirstUse<TVidCard> m_vidCard;
    OnFirstUse<TSELEXE> m_selExe;
    OnFirstUse<TSelAudioLib> m_selAudioLib;
    OnFirstUse<TSelDate> m_selDate;
    OnFirstUse<TSelChoice> m_selChoice;
    OnFirstUse<TSelOPSys> m_selOpsys;
    QHash<int, RowEditor> m_hardware;
    QHash<int, RowEditor> m_drives;
    QHash<int, RowEditor> m_advanced;
};
