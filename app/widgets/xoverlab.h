// Title label of a crossover control: a red line sketch of a high-pass or
// low-pass response with the caption below it.
#ifndef TALVORINE_XOVERLAB_H
#define TALVORINE_XOVERLAB_H

#include <QLabel>
#include <QString>

class XoverLab : public QLabel
{
    Q_OBJECT

public:
    explicit XoverLab(QWidget* parent = nullptr);

    QString caption;
    int kind = 0;   // 0 high-pass shape, any other value low-pass

    void setCaption(QString caption);
    void setSlopeKind(int kind);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawSlope(QPainter& painter);
};

#endif // TALVORINE_XOVERLAB_H
