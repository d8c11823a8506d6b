// The car seen from above, with one loudspeaker icon (HornLab) for every
// speaker role an output can drive. Icons of roles that some output holds
// show the speaker; the current output's icon (and its linked partner's)
// is highlighted. Clicking an assigned icon asks for the output with that
// role to become the current one.
#ifndef TALVORINE_CARPICTURE_H
#define TALVORINE_CARPICTURE_H

#include <QList>
#include <QWidget>

class HornLab;

namespace Ui {
class CarHornWidgetClass;
}

class CarHornWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CarHornWidget(QWidget* parent = nullptr);
    ~CarHornWidget() override;

    // The output highlighted besides the current one (outputs linked), or -1.
    int linkedChannel = -1;

    void clearSpeakers();
    void applySpeakerMap(QList<int> indexTypes, QList<int> speakerTypes);
    void setSpeakerState(int indexType, int speakerType, bool assigned);
    void highlightChannel(int channel);
    void highlightSpeaker(int indexType, int speakerType);
    // The icon of a role, or nullptr for roles the picture does not show.
    HornLab* hornLabFor(int indexType, int speakerType) const;

signals:
    void si_peaker_select(int index_type, int speaker_type);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void sl_hornlab_pressed(int idx, int type);

private:
    void highlightCurrent();

    Ui::CarHornWidgetClass* ui;
};

#endif // TALVORINE_CARPICTURE_H
