// The lock overlay: a translucent, half-dark window laid over the main
// window's working area while the processor's tuning data are locked.
#ifndef TALVORINE_JMSCREENDLG_H
#define TALVORINE_JMSCREENDLG_H

#include <QWidget>

namespace Ui {
class JMScreenDlg;
}

class JMScreenDlg : public QWidget
{
    Q_OBJECT

public:
    explicit JMScreenDlg(QWidget* parent = nullptr);
    ~JMScreenDlg() override;

    void setText(const QString& text);
    QString text() const;

protected:
    // Keys that reach the overlay are swallowed.
    void keyPressEvent(QKeyEvent* event) override;

private:
    Ui::JMScreenDlg* ui;
};

#endif // TALVORINE_JMSCREENDLG_H
