#pragma once

#include "editors/ui/TChoiceDialog.h"

class QGroupBox;
class QLabel;

// One drop-down among fixed texts, retitled for each use (firmware, display,
// disk bus), as the data entry dialog is for its texts.
class TSelChoice : public TChoiceDialog
{
    Q_OBJECT
public:
    explicit TSelChoice(QWidget *parent = nullptr);

    void prepare(const QString &caption, const QString &label, const QStringList &choices);
};
