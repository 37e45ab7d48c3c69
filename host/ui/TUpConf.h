/*
 * Declares the update dialog, whose version text and opt-out choice are also Qt properties, so
 * they can be reached by name as well as through the accessors.
 */
#pragma once

#include "platform/ui/TDialogBase.h"

class QCheckBox;
class QLabel;

// "Update": a newer version is offered.
class TUpConf : public TDialogBase
{
    Q_OBJECT
    Q_PROPERTY(QString versionText READ versionText WRITE setVersionText)
    Q_PROPERTY(bool noUpdates READ noUpdates WRITE setNoUpdates)
public:
    explicit TUpConf(QWidget *parent = nullptr);

    QLabel *imgConfirmation;
    QLabel *Ver;
    QCheckBox *NoUp;

    QString versionText() const;
    void setVersionText(const QString &text);
    bool noUpdates() const;
    void setNoUpdates(bool on);
};
