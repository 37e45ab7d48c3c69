#pragma once

#include "editors/RunningEditNotice.h"
#include "platform/AppContext.h"
#include "platform/ui/OnFirstUse.h"
#include "platform/ui/ImageLists.h"
#include "vmdef/VMFile.h"

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class Accelerator;
class CatalogueModel;
class StoreListingAhead;
class DeviceEditors;
class FileTransferServer;
class UpdateCheck;
class UsbDeviceSource;
class MachineTracker;
class PropertyEditors;
class ServiceControl;
struct ProgramLayout;
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class Shell;
class TAboutBox;
class TDefProWiz;
class TFTPSetup;
class TInfo;
class TNewUSBDev;
class TUSBDev;
class TUSBList;
class TUSBPhy;
class TUpConf;
class TSelDir;
class TLastRunFrm;
class TMachineMenu;
class TMediaStoreWiz;
class TNewDisk;
class TSnapshots;
class TWait;
class TNewOpsys;
class TNewVMWiz;
class TOpsys;
class TVMStores;
class THostPanel;
class THostsDialog;

// The main window: owns the context, the dialogs, the tables (through the
// context), the timers and the notification-area icon.
class StoreWatcher;

class TMain : public QMainWindow
{
    Q_OBJECT
public:
    // The folders are those of the executable's layout (DetectProgramLayout).
    explicit TMain(QWidget *parent = nullptr);
    // For tests and tools: a portable program folder, and optionally another
    // modal seam, shell and accelerator service (null: the desktop ones).
    TMain(const QString &programFolder, Prompter *prompter, Shell *shell,
          ServiceControl *services = nullptr, QWidget *parent = nullptr);
    // The same for any layout.
    TMain(const ProgramLayout &layout, Prompter *prompter, Shell *shell,
          ServiceControl *services = nullptr, QWidget *parent = nullptr);
    ~TMain() override;

    AppContext &ctx() { return m_ctx; }
    const ImageLists &images() const { return m_images; }
    CatalogueModel *catalogue() const { return m_catalogue; }
    MachineTracker *tracker() const { return m_tracker; }
    // Which running machines are paused (from their event sockets).
    class PauseWatcher *pauses() const { return m_pauses; }
    Accelerator *accelerator() const { return m_accel; }
    FileTransferServer *fileTransfer() const { return m_ftp; }
    UpdateCheck *updateCheck() const { return m_update; }
    // The resource file could not be loaded: the program must end.
    bool startupFailed() const { return m_startupFailed; }
    // The machine selected in the tree (its definition file; "TOP" for the
    // root, empty for nothing), as the window's parts are handed it.
    QString selectedVmPath() const { return m_selectedVmPath; }
    QString selectedVmName() const { return m_selectedVmName; }
    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString &text);
    // Every dialog of the window and its editors, built now where not yet.
    QList<QDialog *> dialogs();
    // The editors behind the property views' rows.
    PropertyEditors *editors() const { return m_editors; }
    // The drive, card and port editors and the add and delete commands.
    DeviceEditors *devices() const { return m_devices; }
    // Whether the desktop has a notification area (tests decide; default: ask Qt).
    void setTrayProbe(std::function<bool()> probe);

signals:
    // A double-click on a property row: the row tag and, for card and port
    // rows, the item number. The editors act on these.
    void hardwareRowActivated(int tag, const QString &item);
    void driveRowActivated(int tag, const QString &item);
    void advancedRowActivated(int tag, const QString &item);
    void mainWindowClosed();

public slots:
    void StartUp(bool reload);
    void FormShow();
    void TVClick();
    void TVGetSelectedIndex();
    // The selected node's running or stopped picture, from its file.
    void showSelectedStatus();
    void LoadPropertyViews();
    void HLVDblClick();
    void DLVDblClick();
    void ALVDblClick();
    void refreshLogMemo();
    void showLaunchHint(const QString &vmPath, const QString &text);

    // Launching and tracking (the tracker does the work).
    void PlayClick();
    void StopClick();
    // The context menu of a machine node.
    void TVContextPopup(const QPoint &pos);
    void LaunchSelectedVM();
    void StopSelectedVM();

    // Create New VM and Delete Selected VM.
    void ToolButton1Click();
    void ToolButton6Click();

    void Exit1Click();
    void RestoreVantrel1Click();
    void QuitVantrel1Click();
    void ScreenCapture1Click();
    void About1Click();
    void Index1Click();
    void BrowseMediaImageFolder1Click();
    void VMStores1Click();
    // libvirt hosts: the list in Options, and the panel under the tree, made
    // only when a host is configured.
    void LibvirtHosts1Click();
    void SendToLibvirtHost1Click();
    void ToolButton2Click();
    void drvClick();
    void ShowLastLaunchCommand1Click();
    void ConfigureOperatingSystemDefaults1Click();
    // The information box unless suppressed, then the server.
    void FTPStartClick();
    void CreateNewVirtualDisk1Click();
    void ToolButton8Click();
    // Hides the window into the notification area (one icon however often).
    void DockToTray();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);

    // The Delete key on a card or port row: asks, then deletes it as the
    // menu's delete commands do.
    void DeleteCurrentDevice();

protected:
    bool event(QEvent *event) override;
    // Enter and F2 open a row's editor, Delete removes a card or port, the
    // Menu key and Shift+F10 open the current row's context menu.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Rebuilds the tree after VM files came or went, keeping the selection.
    void reloadCatalogue();
    void init(const ProgramLayout &layout, Prompter *prompter, Shell *shell,
              ServiceControl *services);
    void buildToolBar();
    void buildMenus();
    void buildClientArea();
    void buildStatusBar();
    void FormCreate();
    void CreateForms();
    // A machine paused or resumed: its node and, when selected, status panel 2.
    void showPaused(const QString &vmPath, bool paused);
    void showSelectedPaused();
    void refillViews();
    // After an editor: once per run, that a running machine's changes apply
    // at its next start.
    void tellIfRunning();
    void FormDestroy();
    bool LoadImageLists();
    void refreshToolIcons();
    void showError(const QString &text);
    void fillView(QTreeWidget *view, const QList<struct PropertyRow> &rows);
    // Builds the catalogue anew, shows its total and expands its root.
    void rebuildCatalogue(QHash<QString, QStringList> *listed = nullptr);
    // The menu's check marks from ctx.settings.
    void showSettings();
    void readPicturesWhenIdle();
    // A list of a tab not shown at start: made when first needed, holding
    // the rows it is to show until then.
    struct LazyList
    {
        QTreeWidget *view = nullptr;
        QList<struct PropertyRow> rows;
        bool pending = false;
    };
    QTreeWidget *lazyList(LazyList &list, QWidget *page, const QString &name, const QString &first,
                          void (TMain::*dblClick)());
    void showRows(LazyList &list, const QList<struct PropertyRow> &rows);
    // Rebuilds the catalogue and selects the first machine named name, or
    // the root when there is none.
    void RebuildAndSelect(const QString &name);
    void popupForCurrentRow(class QAbstractItemView *view);
    void rowActivated(QTreeWidget *view, void (TMain::*signal)(int, const QString &));
    void connectDeviceEditors();

    SelectedMachine selection() const
    {
        return [this] { return m_selectedVmPath; };
    }

    AppContext m_ctx;

    // Controls, named as the window describes them (and as their object names).
    QToolBar *ToolBar2;
    QAction *ToolButton1, *ToolButton6, *Play, *Stop, *ToolButton8, *ToolButton2, *ToolButton5;
    QTabWidget *PC;
    QWidget *MainTS;
    QTreeView *TV;
    QSplitter *Splitter1;
    QLabel *InfoLabel;
    QTabWidget *PC2;
    QWidget *HWTab, *DriveTS, *AdvTS;
    QTreeWidget *HLV;
    // The Drives and Advanced lists: made, and given the shown machine's
    // rows, when first shown or asked for.
    QTreeWidget *DLV();
    QTreeWidget *ALV();
    QTextEdit *LogMemo = nullptr;
    QLabel *SBPanels[4];
    QMenu *AddMenu;
    // "&Machine": Launch and Stop with their keys.
    QMenu *MachineMenuBar = nullptr;
    QMenu *Dock;
    QTimer *SysTimer;
    QTimer *ProcTimer;
    // Menu items.
    QAction *Exit1, *CreateNewVirtualDisk1, *ACC1, *Acc2, *ShowLastLaunchCommand1,
        *ConfigureOperatingSystemDefaults1, *QemuVersionControlManager1, *ConfigureMediaImagePaths1,
        *VMStores1, *BrowseMediaImageFolder1, *drv, *pp2, *CheckForUpdates1, *FTPStart, *FTPStop,
        *ConfigureFTPServer1, *PauseSession1, *RebootSession1, *QuitSession1, *Index1,
        *CheckForUpdates2, *About1, *Session1;
    QAction *RestoreVantrel1, *ScreenCapture1, *QuitVantrel1;
    QAction *AddNewNetworkCard1, *AddNewSerialPort1, *AddNewParallelPort1,
        *DeleteSelectedNetworkCard1, *DeleteSelectedSerialPort1, *DeleteSelectedParallelPort1;

    QAction *LibvirtHosts1 = nullptr;
    QAction *SendToLibvirtHost1 = nullptr;
    TMachineMenu *MachineMenu = nullptr;
    // The libvirt panel under the tree, made only when a host is configured.
    OnFirstUse<THostPanel> HostPanel;

    // The window's dialogs, each built on its first use.
    OnFirstUse<TLastRunFrm> LastRunFrm;
    OnFirstUse<TAboutBox> AboutBox;
    OnFirstUse<TNewOpsys> NewOpsys;
    OnFirstUse<TOpsys> Opsys;
    OnFirstUse<TDefProWiz> DefProWiz;
    OnFirstUse<TVMStores> VMStores;
    OnFirstUse<THostsDialog> HostsDialog;
    OnFirstUse<TSelDir> SelDir;
    OnFirstUse<TFTPSetup> FTPSetup;
    OnFirstUse<TInfo> Info;
    OnFirstUse<TUpConf> UpConf;
    OnFirstUse<TNewDisk> NewDisk;
    OnFirstUse<TNewUSBDev> NewUSBDev;
    OnFirstUse<TUSBList> USBList;
    OnFirstUse<TUSBPhy> USBPhy;
    OnFirstUse<TUSBDev> USBDev;
    OnFirstUse<TWait> Wait;
    OnFirstUse<TMediaStoreWiz> MediaStoreWiz;
    OnFirstUse<TSnapshots> Snapshots;
    OnFirstUse<TNewVMWiz> NewVMWiz;

    // The tree's selection: node text and definition file ("TOP" and
    // "Virtual Machines" for the root).
    QString m_selectedVmPath;
    QString m_selectedVmName;
    std::unique_ptr<Prompter> m_ownPrompter;
    std::unique_ptr<Shell> m_ownShell;
    std::unique_ptr<ServiceControl> m_ownServices;
    std::unique_ptr<StoreListingAhead> m_listingAhead; // until the first catalogue
    ServiceControl *m_services = nullptr;
    Accelerator *m_accel = nullptr;
    FileTransferServer *m_ftp = nullptr;
    UpdateCheck *m_update = nullptr;
    UsbDeviceSource *m_usbSource = nullptr;
    MachineTracker *m_tracker = nullptr;
    class PauseWatcher *m_pauses = nullptr;
    StoreWatcher *m_storeWatcher = nullptr;
    ImageLists m_images;
    QIcon m_appIcon; // the window's, set once it is shown
    CatalogueModel *m_catalogue = nullptr;
    LazyList m_drives, m_advanced;
    RunningEditNotice m_runningEdit;
    QTimer *m_pictureReader = nullptr;
    DeviceEditors *m_devices = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    std::function<bool()> m_trayAvailable;
    PropertyEditors *m_editors = nullptr;
    bool m_startupFailed = false;
    bool m_inFormShow = false;
    bool m_clickChangedNode = false;
    bool m_destroyed = false;
    bool m_creating = false;
};
