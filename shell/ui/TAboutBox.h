/*
 * A dialog that owns the widgets its public pointers refer to, so they are invalid once it is
 * destroyed.
 */
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QLabel *ProgramIcon;
    QLabel *ProductName;
    QTextBrowser *Notices;
    QPushButton *OKButton;

    void setProgramIcon(const QIcon &icon);
    static QString noticeText();
};
