// The lock password dialog: locks an unlocked processor with a password of
// six letters and digits, typed twice (a typo would lock the tuning for
// good), or unlocks a locked one with it typed once. Success (the lock state
// the processor reports afterwards is the one asked for) emits si_sure and
// closes; in locked mode the left button asks for the device's data to be
// cleared instead (si_clearJm). The password is never logged and lives only
// as long as the field and the one lock request.
#ifndef TALVORINE_ENTERJMVALUE_H
#define TALVORINE_ENTERJMVALUE_H

#include <QDialog>

namespace Ui {
class EnterJmValue;
}

class EnterJmValue : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kPasswordLength = 6;

    explicit EnterJmValue(QWidget* parent = nullptr);
    ~EnterJmValue() override;

    // locked 1: unlock mode ("清除数据" on the left); 0: lock mode.
    void setLockMode(int locked);

signals:
    void si_clearJm();
    void si_sure();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    // Sends the lock request with the field's text; true when the processor
    // then reports the wanted lock state.
    bool requestLock(int lock);

    Ui::EnterJmValue* ui;
    int locked = 0;
};

#endif // TALVORINE_ENTERJMVALUE_H
