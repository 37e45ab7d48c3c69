#pragma once

#include "platform/Drives.h"
#include "platform/ui/TDialogBase.h"

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TWait;
struct AppContext;

// "Import Media Wizard": a CD/DVD or floppy into an image file in the media
// folder, or a blank floppy image from the template.
class TMediaStoreWiz : public TDialogBase
{
    Q_OBJECT
public:
    TMediaStoreWiz(AppContext &ctx, QWidget *parent = nullptr);
    void setWaitWindow(TWait *wait) { m_wait = wait; }

    // Resets the wizard and runs it; the path of the image it created, or
    // empty.
    QString RunMediaImportWizard();

    // Where the drives come from (tests give their own).
    std::function<QList<DriveInfo>()> cdDrives = [] { return CdDrives(); };
    std::function<QList<DriveInfo>()> removableDrives = [] { return RemovableDrives(); };

    QStackedWidget *Pages;
    QWidget *P1, *P2, *MI, *MI2, *Finish;
    QCheckBox *CDImg, *FlopImg;
    QGroupBox *AddHow;
    QComboBox *Source;
    QPushButton *SelectDest;
    QLabel *DestLbl;
    QLabel *FileToCreate;
    QProgressBar *PB;
    QLabel *Done;
    QPushButton *FinishBtn;
    // Back, Next and Cancel of each page but Finish, in page order.
    QPushButton *P1Back, *P1Next, *P1Cancel;
    QPushButton *P2Back, *P2Next, *P2Cancel;
    QPushButton *MIBack, *MINext, *MICancel;
    QPushButton *MI2Back, *MI2Next, *MI2Cancel;

    // The selected AddHow item, -1 when none.
    int addHowIndex() const;

public slots:
    void reject() override;

private:
    QWidget *page(const QString &name, const QString &header, QWidget **content, QPushButton **back,
                  QPushButton **next, QPushButton **cancel);
    void goTo(QWidget *p);
    // No drive to read: offers to copy an image file into the media folder;
    // false when the user declines (the wizard goes on as without drives).
    bool offerFileImport(bool cd);
    void setAddHowItems(const QStringList &items);
    void fillSource(const QList<DriveInfo> &drives);
    void updateMINext();
    bool askSaveFile(QString *file);
    void fail(const QString &reason);
    // Copies source to dest showing the progress page; a failure is told and
    // goes back to backTo, removing what was copied when removeFailed.
    void copyOnProgressPage(const QString &source, const QString &dest, QWidget *backTo,
                            bool removeFailed);

    void ImageTypeClick(QCheckBox *box);
    void P1NextClick();
    void P2NextClick();
    void MIBackClick();
    void SelectDestClick();
    void MINextClick();
    void CancelClick();

    AppContext &m_ctx;
    TWait *m_wait = nullptr;
    QButtonGroup *m_addHowGroup = nullptr;
    QString m_result;
    QString m_filter;
    QString m_extension;
    bool m_copying = false;
};
