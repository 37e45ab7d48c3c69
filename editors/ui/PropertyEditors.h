#pragma once

#include "editors/HardwareEditing.h"

#include <QHash>
#include <QObject>

#include <functional>

class FormSet;
class QDialog;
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

    PropertyEditors(AppContext &ctx, FormSet &forms, QObject *parent = nullptr);

    // Lists the editors' dialogs in forms, owned by owner and built on first use.
    static void addForms(FormSet &forms, AppContext &ctx, QWidget *owner);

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
    void editNumber(const QString &formName, const QString &section, const QString &key);
    void editOperatingSystem();
    void editCpu();
    void editYesNo(const YesNoSwitch &s);
    void editSoundSwitch();
    void editCatalogueChoice(const QString &formName, const ChoiceKeys &keys,
                             bool (*load)(const QString &, PairedList *));
    void openStoreFolder();
    // Advanced view.
    void editImageFile(const QString &key, const QString &label);
    void editText(int tag);
    void editListPosition(const QString &formName, const ChoiceKeys &keys, int preselect);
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
    FormSet &m_forms;
    QHash<int, RowEditor> m_hardware;
    QHash<int, RowEditor> m_drives;
    QHash<int, RowEditor> m_advanced;
};
