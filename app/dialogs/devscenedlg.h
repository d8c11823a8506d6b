// The processor's presets: up to six named slots, listed with the current
// one marked. A right click on a name opens the menu: load (load mode) or
// save (save mode), rename and delete. Save, rename, delete and the list are
// direct library calls; the load runs on the worker behind a progress
// window.
//
// Load mode needs three connections by the opener: si_load_dev_preset to the
// worker's preset load, and the worker's si_process_start and
// si_process_error to si_process_start and si_error here (this dialog hands
// them on to its progress window).
#ifndef TALVORINE_DEVSCENEDLG_H
#define TALVORINE_DEVSCENEDLG_H

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QMessageBox;
class QTableWidgetItem;

namespace Ui {
class DevSceneDlgClass;
}

class DevSceneDlg : public QDialog
{
    Q_OBJECT

public:
    enum Mode { LoadMode = 0, SaveMode = 1 };

    DevSceneDlg(int mode, QWidget* parent = nullptr);
    ~DevSceneDlg() override;

    // A name as the processor stores it, zero-terminated: common Chinese
    // characters and U+0080..U+00FF as UTF-8, ASCII as is; any other
    // character is a zero byte, which ends the name.
    static QByteArray encodeName(const QString& name);

signals:
    void si_load_scene_success(bool res);
    void si_load_dev_preset(int index);
    void si_error(int error);
    void si_process_start();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Closes the delete question too, when it is open (the window is closed
    // when the link goes).
    void closeEvent(QCloseEvent* event) override;

private slots:
    void sl_right_click_menu_show(QPoint pos);
    void sl_rename();
    void sl_load();
    void sl_delete();
    void sl_save();
    void sl_load_preset_ret(int ret);

private:
    void initMenu(int mode);
    void loadPresetList();
    void labelCurrentPreset();
    void markCurrentPreset();
    void savePresetAs(const QString& name);
    void renamePreset(const QString& name);
    void showError(int code);
    bool confirmDelete(int row, const QString& name);

    Ui::DevSceneDlgClass* ui;
    QMenu* menu = nullptr;
    QAction* renameAction = nullptr;
    QAction* loadAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* saveAction = nullptr;
    QTableWidgetItem* selectedItem = nullptr;  // name cell the menu was opened on
    QTableWidgetItem* currentItem = nullptr;   // number cell labelled current
    QPointer<QMessageBox> question;            // the delete question while it is open
};

#endif // TALVORINE_DEVSCENEDLG_H
