#pragma once

#include "platform/ui/TDialogBase.h"

struct AppContext;
class QCheckBox;
class QLabel;

// The information box shown before the file-transfer server starts.
class TInfo : public TDialogBase
{
    Q_OBJECT
public:
    explicit TInfo(AppContext &ctx, QWidget *parent = nullptr);

    // Shows the login and the address from the settings.
    void load();

    QLabel *Lines;
    QCheckBox *Disable;

    void accept() override;

private:
    AppContext &m_ctx;
};
