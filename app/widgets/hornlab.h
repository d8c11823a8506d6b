// One loudspeaker icon of the car picture. It shows a blank image while no
// output plays its role, the speaker image once one does (a hover image under
// the mouse), and the checked image while it belongs to the output being
// edited. A click on an assigned icon reports the role it stands for.
#ifndef TALVORINE_HORNLAB_H
#define TALVORINE_HORNLAB_H

#include <QLabel>
#include <QPixmap>

class HornLab : public QLabel
{
    Q_OBJECT

public:
    explicit HornLab(QWidget* parent = nullptr);

    int verticalBlank = 1;   // 1: "v_null.png" while unassigned, 0: "h_null.png"
    int index = -1;          // role (position, band) the icon stands for
    int speaker = -1;
    bool assigned = false;
    bool highlighted = false;
    QPixmap normalPixmap;
    QPixmap hoverPixmap;
    QPixmap checkPixmap;

    void setSpeakerAssigned(bool assigned);
    void setSpeakerHighlighted(bool highlighted);
    // The blank image of this icon.
    QPixmap blankPixmap() const;

signals:
    void si_speakerLab_pressed(int index, int speaker);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

#endif // TALVORINE_HORNLAB_H
