#pragma once

#include "disks/MediaDetect.h"
#include "creation/NewVMWizard.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
struct AppContext;

// The new VM wizard: three pages collecting what creation needs. The
// decisions live in creation/NewVMWizard; this class shows them.
class TNewVMWiz : public QDialog
{
    Q_OBJECT
public:
    explicit TNewVMWiz(AppContext &ctx, QWidget *parent = nullptr);

    // Resets the fields creation resets before each use.
    void Prepare();
    // What Finish hands over.
    NewVMChoices choices() const;
    // Opens the VM Stores dialog when there is no store to choose.
    void setStoresDialog(std::function<void()> open) { m_openStores = std::move(open); }
    int currentPage() const;
    const WizardPlatform &platform() const { return m_platform; }

    QLabel *Title, *Subtitle;
    QStackedWidget *Pages;
    QPushButton *Back, *Next, *Finish, *Cancel;
    // Page 1
    QLineEdit *VMName;
    QComboBox *VMStore;
    QPushButton *Button3;
    QComboBox *PForm;
    QComboBox *Width;
    QComboBox *Opsys;
    QComboBox *Media; // installation media: typed, picked by "..", or the media folder's images
    QPushButton *MediaButton;
    QLabel *MediaHint;
    // Page 2
    QSlider *RAM;
    QLabel *MaxRAM;
    QLineEdit *RamSize;
    QGroupBox *DType;
    QButtonGroup *DTypeButtons;
    QGroupBox *NewDiskGroup;
    QSpinBox *DSize;
    QLabel *GB;
    QComboBox *DiskIm;
    QCheckBox *Enc, *Comp;
    QGroupBox *ExistingGroup;
    QLineEdit *QPath;
    QPushButton *QPathButton;
    QCheckBox *IsEnc;
    // Page 3
    QCheckBox *CLi;
    QGroupBox *KernelGroup;
    QLineEdit *KPath, *InitPath;
    QPushButton *KPathButton, *InitPathButton;

public slots:
    void NextClick();
    void BackClick();
    void PFormChange();
    void RAMChange(int value);
    void RamSizeChange(const QString &text);
    void DTypeClick();
    void DiskImChange(int index);
    void DSizeChange(int value);
    void QPathButtonClick();
    void KPathButtonClick();
    void InitPathButtonClick();
    void Button3Click();
    void MediaButtonClick();
    // A new installation media path: detected beside the window's thread.
    void MediaChange();
    void WidthChange();

signals:
    // The media's detection has been shown (tests wait for it).
    void mediaDetected();

private:
    QWidget *buildPage1();
    QWidget *buildPage2();
    QWidget *buildPage3();
    void showPage(int page);
    void fillStores(int select);
    DiskChoice diskChoice() const;
    void setDiskChoice(DiskChoice choice);
    bool nextFromPage1();
    bool nextFromPage2();
    void warn(const QString &text);

    QString mediaPath() const;
    void fillMediaList();
    void showWidths();
    void mediaResult(int generation, const QString &path, const MediaInfo &media);

    AppContext &m_ctx;
    WizardPlatform m_platform;
    InstallDefaults m_install; // from the media detected last
    int m_mediaGeneration = 0;
    QString m_mediaAsked; // the path detection was last started for
    bool m_detecting = false;
    bool m_kernelShown = false;
    std::function<void()> m_openStores;
};
