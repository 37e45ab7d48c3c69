/*
 * Declares a dialog whose list mirrors the store table and whose slots change the table, then
 * refresh the list.
 */
#pragma once

#include <QDialog>

class QAction;
class QTabWidget;
class QToolBar;
class QTreeWidget;
struct AppContext;
struct ImageLists;

// "VM Stores": the store table with add, delete and edit.
class TVMStores : public QDialog
{
    Q_OBJECT
public:
    TVMStores(AppContext &ctx, const ImageLists &images, QWidget *parent = nullptr);

    QToolBar *ToolBar;
    QAction *AddNew;
    QAction *DeleteSelected;
    QAction *EditSelected;
    QTabWidget *PC;
    QTreeWidget *HLV;

public slots:
    void RefreshStoreList();
    void AddNewClick();
    void DeleteSelectedClick();
    void EditSelectedClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Writes *any on every call, so it must not be null; the returned id counts only when *any is
    // true.
    QString selectedId(bool *any) const;

    // Held by reference: the context must outlive the dialog.
    AppContext &m_ctx;
    const ImageLists &m_images;
};
