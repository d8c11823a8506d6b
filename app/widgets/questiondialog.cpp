#include "questiondialog.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>

namespace questiondialog {

void prepare(QDialog* dialog, const QString& title, QPushButton* safeButton)
{
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedSize(300, 120);
    makeSafeDefault(safeButton);
}

void makeSafeDefault(QPushButton* safeButton)
{
    // The dialog gives Enter to its default button, or else to the first
    // auto-default button in its focus chain, which is the destructive one
    // in every form; the focused button takes Enter over both.
    safeButton->setDefault(true);
    safeButton->setFocus(Qt::OtherFocusReason);
}

bool ask(QWidget* parent, const QString& name, const QString& title, const QString& text, const QString& yes,
         const QString& no)
{
    QDialog dialog(parent);
    dialog.setObjectName(name);
    auto* label = new QLabel(text, &dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    auto* sure = new QPushButton(yes, &dialog);
    sure->setObjectName(QStringLiteral("sureBtn"));
    sure->setMinimumWidth(80);
    auto* cancel = new QPushButton(no, &dialog);
    cancel->setObjectName(QStringLiteral("cancelBtn"));
    cancel->setMinimumWidth(80);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sure);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label, 1);
    layout->addLayout(buttons);
    QObject::connect(sure, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    prepare(&dialog, title, cancel);
    // Asked on the stack: its answer is read after it has closed.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace questiondialog
