/*
 * Declares the dialog that lists the OS presets; it keeps references to the context and the icons,
 * so both must outlive it.
 */
#pragma once

#include <QDialog>

class QAction;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TNewOpsys;
struct AppContext;
struct ImageLists;

// "Operating Systems": the list of OS presets with add, edit (double-click)
// and delete.
class TOpsys : public QDialog
{
    Q_OBJECT
public:
    TOpsys(AppContext &ctx, const ImageLists &images, TNewOpsys *definition,
           QWidget *parent = nullptr);

    QToolBar *ToolBar;
    QAction *AddNew;
    QAction *DeleteSelected;
    QTreeWidget *HLV;

    // Adding and editing use this pointer without a null check, so a dialog must be set here if
    // the constructor was given none.
    void setDefinitionDialog(TNewOpsys *definition) { m_definition = definition; }

public slots:
    void RefreshOsList();
    void AddNewClick();
    void DeleteSelectedClick();
    void HLVDblClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reportError(const QString &error);

    AppContext &m_ctx;
    const ImageLists &m_images;
    TNewOpsys *m_definition;
};
