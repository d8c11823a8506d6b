// One row of the input-volume dialog: the source's name, a spin box and a
// slider (0..50) that follow each other; every change is written at once.
#ifndef TALVORINE_INPUTVOLCHILDWIDGET_H
#define TALVORINE_INPUTVOLCHILDWIDGET_H

#include <QWidget>

class QLabel;
class QSlider;
class QSpinBox;
class WriteQueue;

class InputVolChildWidget : public QWidget
{
    Q_OBJECT

public:
    explicit InputVolChildWidget(QWidget* parent = nullptr);

    // source: 1..10. combined: the row stands for optical and coaxial
    // together (source 4, whose volume it reads and writes).
    // queue: the window's write queue; none writes through the library at once.
    void setupRow(int source, bool combined, WriteQueue* queue = nullptr);
    // Shows the library's volume of the row's source (held: the one on its
    // way to the processor, when there is one); a failed read leaves the
    // controls as they are.
    void readVolume(bool held = false);
    // A write of the window's queue failed: one of this row's shows the
    // library's volume again and ends the slider's gesture.
    void writeRefused(int kind, int index);

signals:
    // A write failed with status (refused, not answered, no link); the row
    // shows the library's volume again.
    void si_refused(int status);

private slots:
    void sl_spinbox_valuechanged(int value);
    void sl_horizontalSlider_valuechanged(int value);

private:
    // Writes value; false (the row back at the library's volume) when the
    // write failed.
    bool writeVolume(int value);

    QLabel* label;
    QSpinBox* spinBox;
    QSlider* slider;
    int source = 0;
    bool combined = false;
    WriteQueue* writes = nullptr;
};

#endif // TALVORINE_INPUTVOLCHILDWIDGET_H
