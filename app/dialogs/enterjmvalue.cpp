/*
 * Takes a six-character password and asks the processor to lock or unlock with it. setLockMode
 * chooses the mode and sets the button texts, the title and whether the second field shows. Enter
 * in a field moves on or confirms. The confirm button checks the text, sends the request and
 * judges success by the lock state read back. Every key except Escape is consumed.
 */
#include "enterjmvalue.h"
#include "ui_enterjmvalue.h"

#include "xdsp_product_v2.h"

#include <QKeyEvent>

#include <cstring>

EnterJmValue::EnterJmValue(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::EnterJmValue)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    // Enter in the first field goes on to the second while locking.
    connect(ui->lineEdit, &MyLineEdit::si_Enter, this, [this] {
        if (!locked)
            ui->lineEdit_2->setFocus();
        else
            on_pushButton_2_clicked();
    });
    connect(ui->lineEdit_2, &MyLineEdit::si_Enter, this, &EnterJmValue::on_pushButton_2_clicked);
}

EnterJmValue::~EnterJmValue()
{
    delete ui;
}

void EnterJmValue::setLockMode(int newLocked)
{
    // Any nonzero value selects unlock mode.
    locked = newLocked;
    if (locked) {
        ui->pushButton->setText(tr("清除数据"));
        setWindowTitle(tr("解密"));
        ui->lineEdit->setPlaceholderText(tr("输入六位密码"));
        ui->lineEdit_2->hide();
    } else {
        ui->pushButton->setText(tr("取消"));
        setWindowTitle(tr("加密"));
        ui->lineEdit->setPlaceholderText(tr("输入六位密码"));
        ui->lineEdit_2->setPlaceholderText(tr("再次输入密码"));
        ui->lineEdit_2->show();
    }
    ui->pushButton_2->setText(tr("确认"));
}

bool EnterJmValue::requestLock(int lock)
{
    QByteArray password = ui->lineEdit->text().toLatin1();
    // The return value is not used; success is judged only by the state read back below.
    xdsp_encryption_set(password.constData(), lock);
    // Not kept beyond the request.
    std::memset(password.data(), 0, size_t(password.size()));
    // Stays -1 if the read fails, which matches neither lock state.
    int state = -1;
    xdsp_encryption_get(&state);
    return state == lock;
}

void EnterJmValue::on_pushButton_2_clicked()
{
    const QString text = ui->lineEdit->text();
    // The field must be editable and hold six characters that are not a message text shown in it.
    const bool acceptable = !ui->lineEdit->isReadOnly() && text.size() == kPasswordLength &&
                            text != tr("请输入六位字符") && !MyLineEdit::isMessage(text);
    if (!locked) {
        if (!acceptable) {
            ui->lineEdit->showMessage(tr("请输入六位字符"));
        } else if (ui->lineEdit_2->isReadOnly() || ui->lineEdit_2->text() != text) {
            // Nothing is sent until both entries agree.
            ui->lineEdit_2->showMessage(tr("两次输入的密码不一致"));
        } else if (requestLock(1)) {
            emit si_sure();
            close();
        } else {
            ui->lineEdit->showMessage(tr("加密失败"));
        }
        return;
    }
    // Unlocking takes one entry, and a failed request reads as a wrong password.
    if (acceptable && requestLock(0)) {
        emit si_sure();
        close();
    } else {
        ui->lineEdit->showMessage(tr("密码错误"));
    }
}

void EnterJmValue::on_pushButton_clicked()
{
    // In unlock mode this button requests clearing the data; in lock mode it only cancels.
    if (locked) emit si_clearJm();
    close();
}

void EnterJmValue::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();  // every other key is consumed
}
