// One processor output in the main window's output strip (ChannelFrame):
// its name and the drop-down menu that gives the output a speaker role, a
// pair of position (0..8) and band (0..6). Roles exclude each other across
// outputs: a role held by another output greys out here every entry that
// would overlap it (a full-range speaker overlaps every part range of its
// position, a tweeter the mid-tweeter, and so on).
//
// ChannelLab is the small coloured label of one output's response curve.
#ifndef TALVORINE_CHANNELFRAME_H
#define TALVORINE_CHANNELFRAME_H

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QString>

class QAction;
class QActionGroup;
class QMenu;
class QToolButton;

class ChannelFrame : public QFrame
{
    Q_OBJECT

public:
    // orient 0: label left of the button; 1: label above the button.
    ChannelFrame(QWidget* parent, int orient, int channel);

    int orient;
    qint16 channelIndex;
    bool isSelected = false;
    int indexType = 0;     // position of the current role
    int speakerType = 0;   // band of the current role
    QLabel* chLabel;
    QToolButton* typeBtn;
    QMenu* typeMenu;
    QAction* currentAction = nullptr;

    // Roles of every output, in output order; this frame takes its own entry
    // (without a signal) and greys out what the other entries block.
    void applyAllTypes(const QList<int>& indexTypes, const QList<int>& speakerTypes);
    // Another output took (selected) or gave up a role.
    void exclusiveTypeChange(int indexType, int speakerType, bool selected);
    void setSelectedStyle(bool selected);
    void setSpeakerButtonEnabled(bool enabled);
    void applyMinimumSize();
    int currentIndexType() const { return indexType; }
    int currentSpeakerType() const { return speakerType; }

    // The menu action that stands for a role: the "空" action for pairs
    // outside the table, nullptr for pairs the menu cannot show.
    QAction* actionFor(int indexType, int speakerType) const;

signals:
    void si_channel_selecte(int id);
    void si_channel_type_change(int indexType, int speakerType, int selected);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void sl_btn_clicked();
    void sl_null_act();
    void sl_front_left_tweeter();
    void sl_front_left_midrange();
    void sl_front_left_woofer();
    void sl_front_left_midrange_tweeter();
    void sl_front_left_midrange_woofer();
    void sl_front_left_full();
    void sl_front_right_tweeter();
    void sl_front_right_midrange();
    void sl_front_right_woofer();
    void sl_front_right_midrange_tweeter();
    void sl_front_right_midrange_woofer();
    void sl_front_right_full();
    void sl_rear_left_tweeter();
    void sl_rear_left_midrange();
    void sl_rear_left_woofer();
    void sl_rear_left_midrange_woofer();
    void sl_rear_left_full();
    void sl_rear_right_tweeter();
    void sl_rear_right_midrange();
    void sl_rear_right_woofer();
    void sl_rear_right_midrange_woofer();
    void sl_rear_right_full();
    void sl_fc_highfre();
    void sl_fc_lowfre();
    void sl_fc_fullfre();
    void sl_l_subwoofer();
    void sl_r_subwoofer();
    void sl_f_subwoofer();
    void sl_l_surr();
    void sl_r_surr();

private:
    void buildMenu();
    QAction* addRole(QMenu* menu, QActionGroup* group, const QString& text);
    void chooseRole(QAction* action, int position, int band);
    // The actions that a role held by another output blocks here.
    QList<QAction*> conflictsOf(int position, int band) const;
    void disableConflicts(int position, int band);
    void enableReleased(int position, int band);
    // Every role action enabled unless a role held elsewhere blocks it.
    void refreshEnabled();

    QAction* nullAct = nullptr;
    QAction* frontAct[2][6] = {};  // positions 1, 2 by band 0..5
    QAction* rearAct[2][6] = {};   // positions 3, 4 by band 0..5 (band 4 hidden)
    QAction* fcFullAct = nullptr;
    QAction* fcHighAct = nullptr;
    QAction* fcLowAct = nullptr;
    QAction* rcTrebleAct = nullptr;  // (6, 1), hidden
    QAction* rcMidAct = nullptr;     // (6, 2), hidden
    QAction* lSubAct = nullptr;
    QAction* rSubAct = nullptr;
    QAction* fSubAct = nullptr;
    QAction* lSurrAct = nullptr;
    QAction* rSurrAct = nullptr;
    QList<QAction*> roleActions;     // every action but "空"
    // Roles of the other outputs as last reported, one entry per holder.
    QList<QPair<int, int>> heldElsewhere;
};

class ChannelLab : public QLabel
{
    Q_OBJECT

public:
    explicit ChannelLab(QWidget* parent = nullptr);

    QString colorStyle;
    QString plainStyle;
    bool highlighted = false;
    bool pressed = false;
    qint16 channelIndex = 0;

    void setChannel(int channel);
    void setHighlighted(bool highlighted);
    void releaseLab();

signals:
    void si_channelLab_pressed(int channel_id, bool isPressed);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildColorStyle();
};

#endif // TALVORINE_CHANNELFRAME_H
