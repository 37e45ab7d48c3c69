#pragma once

#include "platform/ui/TDialogBase.h"

struct AppContext;
class QCheckBox;
class QLineEdit;
class QPushButton;
class TSelDir;

// "File Transfer Configuration": what the file-transfer server shares and
// who may reach it.
class TFTPSetup : public TDialogBase
{
    Q_OBJECT
public:
    explicit TFTPSetup(AppContext &ctx, QWidget *parent = nullptr);
    // The folder dialog behind ".." (created after this one).
    void setFolderDialog(TSelDir *selDir) { m_selDir = selDir; }

    QCheckBox *Full;
    QCheckBox *Justfol;
    QLineEdit *SharePath;
    QPushButton *Browse;
    QLineEdit *AList;
    QLineEdit *Password; // empty: the stored one stays
    QPushButton *Save;

    // Save: writes the settings unless folder sharing lacks a folder; the
    // dialog closes either way.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BrowseClick();

    AppContext &m_ctx;
    TSelDir *m_selDir = nullptr;
};
