// A dialog that can be dragged by its body and that refuses the user's input
// while a long device operation runs in it (firmware upgrade, key learning):
// mouse, keys, wheel and focus changes then reach nothing, and Escape does
// not close it. Every other key is consumed, so Enter never closes it either.
// The window it is opened over (its parent) refuses the same input meanwhile.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>

class BusyDialog : public QDialog
{
    Q_OBJECT

public:
    // Filters the parent's events for as long as the dialog lives.
    explicit BusyDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~BusyDialog() override;

protected:
    // True while the operation runs and input must be refused.
    virtual bool inputBlocked() const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> opener;
    QPoint pressGlobalPos;
    QPoint pressWindowPos;
};
