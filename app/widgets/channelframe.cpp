/*
 * Builds one output's row in the output strip: a CH label and a tool button whose drop-down menu
 * gives the output a speaker role, a (position, band) pair. buildMenu creates one checkable action
 * per role, actionFor maps a pair to its action, and conflictsOf lists what a pair held by another
 * output blocks here. The frame keeps the other outputs' roles in heldElsewhere: applyAllTypes
 * rebuilds it from a full list, exclusiveTypeChange adds or drops one entry, and refreshEnabled
 * recomputes every action's enabled state from it. Choosing an entry goes through chooseRole,
 * which reports the old role's release and then the new role. ChannelLab is a toggle label that
 * swaps between a plain and a channel-coloured stylesheet.
 */
#include "channelframe.h"

#include "appdata.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QColor>
#include <QEvent>
#include <QMenu>
#include <QToolButton>

namespace {

// Part ranges of a front or rear position that a band held elsewhere
// blocks: a full-range speaker blocks every band, each part range blocks
// itself, the ranges it overlaps and full range. Mid-tweeter and mid-woofer
// share only the midrange, so they do not block each other.
const QList<int>& blockedBands(int band)
{
    // Indexed by the held band (0 full, 1 tweeter, 2 midrange, 3 woofer, 4 mid-tweeter, 5
    // mid-woofer); each list names bands of the same position row. For example, a front-left
    // tweeter held elsewhere greys out front-left tweeter, mid-tweeter and full range here.
    static const QList<int> kBlocked[6] = {
        {1, 2, 3, 4, 5, 0},  // full
        {1, 4, 0},           // tweeter
        {2, 4, 5, 0},        // midrange
        {3, 5, 0},           // woofer
        {1, 2, 4, 0},        // mid-tweeter
        {2, 3, 5, 0},        // mid-woofer
    };
    // The caller must pass 0..5; conflictsOf only reaches this after checking that actionFor found
    // a row action and that the band is at most 5.
    return kBlocked[band];
}

const char kTypeBtnStyle[] =
    "QToolButton{background-color:transparent;}"
    "QToolButton:disabled{background-color:transparent;color:#9E9E9E;}"
    "QToolButton::menu-button{background-color:#292c33;}"
    "QToolButton::menu-arrow{image: url(:/QuelmoAudio/resources/icon/down.png);}";

} // namespace

// channel is zero-based, so channel 0 shows as "CH1".
ChannelFrame::ChannelFrame(QWidget* parent, int orient_, int channel)
    : QFrame(parent)
    , orient(orient_)
    , channelIndex(qint16(channel))
    , chLabel(new QLabel(this))
    , typeBtn(new QToolButton(this))
    , typeMenu(new QMenu(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ChannelFrame"));
    resize(261, 82);

    chLabel->setText(QStringLiteral("CH%1").arg(channel + 1));
    chLabel->setAlignment(Qt::AlignCenter);
    chLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // With MenuButtonPopup the arrow opens the menu by itself, and a click on the main part emits
    // clicked, which sl_btn_clicked turns into the same menu.
    typeBtn->setPopupMode(QToolButton::MenuButtonPopup);
    typeBtn->setText(tr("空"));
    typeBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    typeBtn->setStyleSheet(QString::fromLatin1(kTypeBtnStyle));

    // Both children report mouse presses to eventFilter, so a press anywhere on the row selects
    // this output.
    chLabel->installEventFilter(this);
    typeBtn->installEventFilter(this);

    QBoxLayout* layout = nullptr;
    // The "orient" property is matched by the attribute selectors in setSelectedStyle, so it must
    // be set before that style is applied.
    if (orient == 1) {
        setProperty("orient", QStringLiteral("vertical"));
        layout = new QVBoxLayout(this);
    } else {
        setProperty("orient", QStringLiteral("horizontal"));
        layout = new QHBoxLayout(this);
        typeBtn->setMinimumWidth(100);
    }
    applyMinimumSize();
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(chLabel, 1);
    layout->addWidget(typeBtn, 1);

    // buildMenu must run before setMenu, because it fills typeMenu with the role entries.
    buildMenu();
    typeBtn->setMenu(typeMenu);
    connect(typeBtn, &QToolButton::clicked, this, &ChannelFrame::sl_btn_clicked);
}

// Each action is owned by its group. With a null menu the action is never shown, but it still
// enters roleActions and its group, so it can still be checked by applyAllTypes and greyed out by
// refreshEnabled.
QAction* ChannelFrame::addRole(QMenu* menu, QActionGroup* group, const QString& text)
{
    QAction* action = new QAction(text, group);
    action->setCheckable(true);
    if (menu)
        menu->addAction(action);
    roleActions.append(action);
    return action;
}

void ChannelFrame::buildMenu()
{
    // The "空" action sits in a group of its own, so checking it does not uncheck a role in another
    // group; chooseRole unchecks the old action itself.
    QActionGroup* nullGroup = new QActionGroup(this);
    nullAct = new QAction(tr("空"), nullGroup);
    nullAct->setCheckable(true);
    typeMenu->addAction(nullAct);
    connect(nullAct, &QAction::triggered, this, &ChannelFrame::sl_null_act);

    // Front and rear: a "左" and a "右" submenu each, one group per submenu.
    auto buildSide = [this](QMenu* parentMenu, QAction** row, bool rear) {
        QActionGroup* group = new QActionGroup(this);
        row[1] = addRole(parentMenu, group, tr("高频"));
        row[2] = addRole(parentMenu, group, tr("中频"));
        row[3] = addRole(parentMenu, group, tr("低频"));
        row[4] = addRole(rear ? nullptr : parentMenu, group, tr("中高频"));
        row[5] = addRole(parentMenu, group, tr("中低频"));
        row[0] = addRole(parentMenu, group, tr("全频"));
    };
    auto addSubmenu = [this](QMenu* parentMenu, const QString& title) {
        QMenu* menu = new QMenu(title, this);
        parentMenu->addMenu(menu);   // a plain action carrying the menu
        return menu;
    };

    QMenu* frontMenu = addSubmenu(typeMenu, tr("前置"));
    buildSide(addSubmenu(frontMenu, tr("左")), frontAct[0], false);
    buildSide(addSubmenu(frontMenu, tr("右")), frontAct[1], false);

    QMenu* rearMenu = addSubmenu(typeMenu, tr("后置"));
    buildSide(addSubmenu(rearMenu, tr("左")), rearAct[0], true);
    buildSide(addSubmenu(rearMenu, tr("右")), rearAct[1], true);

    QMenu* centreMenu = addSubmenu(typeMenu, tr("中置"));
    QActionGroup* centreGroup = new QActionGroup(this);
    fcHighAct = addRole(centreMenu, centreGroup, tr("高频"));
    fcLowAct = addRole(centreMenu, centreGroup, tr("低频"));
    fcFullAct = addRole(centreMenu, centreGroup, tr("全频"));
    // The two rear-centre roles share the centre group but are never added to a menu and have no
    // slot, so only applyAllTypes can make them current.
    rcTrebleAct = addRole(nullptr, centreGroup, tr("后中置高频"));
    rcMidAct = addRole(nullptr, centreGroup, tr("后中置中频"));

    QMenu* subMenu = addSubmenu(typeMenu, tr("超低"));
    QActionGroup* subGroup = new QActionGroup(this);
    lSubAct = addRole(subMenu, subGroup, tr("左超低频"));
    rSubAct = addRole(subMenu, subGroup, tr("右超低频"));
    fSubAct = addRole(subMenu, subGroup, tr("超低频"));

    QMenu* surrMenu = addSubmenu(typeMenu, tr("环绕"));
    QActionGroup* surrGroup = new QActionGroup(this);
    lSurrAct = addRole(surrMenu, surrGroup, tr("左环绕"));
    rSurrAct = addRole(surrMenu, surrGroup, tr("右环绕"));

    const struct {
        QAction* action;
        void (ChannelFrame::*slot)();
    } connections[] = {
        {frontAct[0][1], &ChannelFrame::sl_front_left_tweeter},
        {frontAct[0][2], &ChannelFrame::sl_front_left_midrange},
        {frontAct[0][3], &ChannelFrame::sl_front_left_woofer},
        {frontAct[0][4], &ChannelFrame::sl_front_left_midrange_tweeter},
        {frontAct[0][5], &ChannelFrame::sl_front_left_midrange_woofer},
        {frontAct[0][0], &ChannelFrame::sl_front_left_full},
        {frontAct[1][1], &ChannelFrame::sl_front_right_tweeter},
        {frontAct[1][2], &ChannelFrame::sl_front_right_midrange},
        {frontAct[1][3], &ChannelFrame::sl_front_right_woofer},
        {frontAct[1][4], &ChannelFrame::sl_front_right_midrange_tweeter},
        {frontAct[1][5], &ChannelFrame::sl_front_right_midrange_woofer},
        {frontAct[1][0], &ChannelFrame::sl_front_right_full},
        {rearAct[0][1], &ChannelFrame::sl_rear_left_tweeter},
        {rearAct[0][2], &ChannelFrame::sl_rear_left_midrange},
        {rearAct[0][3], &ChannelFrame::sl_rear_left_woofer},
        {rearAct[0][5], &ChannelFrame::sl_rear_left_midrange_woofer},
        {rearAct[0][0], &ChannelFrame::sl_rear_left_full},
        {rearAct[1][1], &ChannelFrame::sl_rear_right_tweeter},
        {rearAct[1][2], &ChannelFrame::sl_rear_right_midrange},
        {rearAct[1][3], &ChannelFrame::sl_rear_right_woofer},
        {rearAct[1][5], &ChannelFrame::sl_rear_right_midrange_woofer},
        {rearAct[1][0], &ChannelFrame::sl_rear_right_full},
        {fcHighAct, &ChannelFrame::sl_fc_highfre},
        {fcLowAct, &ChannelFrame::sl_fc_lowfre},
        {fcFullAct, &ChannelFrame::sl_fc_fullfre},
        {lSubAct, &ChannelFrame::sl_l_subwoofer},
        {rSubAct, &ChannelFrame::sl_r_subwoofer},
        {fSubAct, &ChannelFrame::sl_f_subwoofer},
        {lSurrAct, &ChannelFrame::sl_l_surr},
        {rSurrAct, &ChannelFrame::sl_r_surr},
    };
    // The hidden rear mid-tweeter and rear-centre actions are left out of this table, so
    // triggering them would call no slot.
    for (const auto& c : connections)
        connect(c.action, &QAction::triggered, this, c.slot);
}

QAction* ChannelFrame::actionFor(int p, int b) const
{
    // Positions 1 and 2 are front left and right, 3 and 4 rear left and right, 5 the front centre
    // and 6 the rear centre, and 7 and 8 surround left and right with any band. Position 0 and any
    // unknown pair fall to "空".
    switch (p) {
    case 1:
    case 2:
        if (b >= 0 && b <= 5)
            return frontAct[p - 1][b];
        // Band 6 has no front entry. For example, (1, 6) gives nullptr, while (1, 9) gives the "空"
        // action.
        return b == 6 ? nullptr : nullAct;
    case 3:
    case 4:
        if (b >= 0 && b <= 5)
            return rearAct[p - 3][b];
        if (b == 6)
            return p == 3 ? lSubAct : rSubAct;
        return nullAct;
    case 5:
        switch (b) {
        case 0: return fcFullAct;
        case 1: return fcHighAct;
        case 3: return fcLowAct;
        // A centre speaker can only be full, high or low, so these bands give nullptr and
        // applyAllTypes leaves the button text unchanged for them.
        case 2: case 4: case 5: case 6: return nullptr;
        default: return nullAct;
        }
    case 6:
        switch (b) {
        case 1: return rcTrebleAct;
        case 2: return rcMidAct;
        // (6, 6) is the single subwoofer that serves both sides.
        case 6: return fSubAct;
        case 0: case 3: case 4: case 5: return nullptr;
        default: return nullAct;
        }
    case 7:
        return lSurrAct;
    case 8:
        return rSurrAct;
    default:
        return nullAct;
    }
}

QList<QAction*> ChannelFrame::conflictsOf(int p, int b) const
{
    QAction* action = actionFor(p, b);
    // "空" and unshown pairs block nothing, so any number of outputs can be empty at once.
    if (!action || action == nullAct)
        return {};
    // The b <= 5 check sends the side subwoofers (3, 6) and (4, 6) to the subwoofer cases below
    // instead of indexing the band table out of range.
    if (p >= 1 && p <= 4 && b <= 5) {
        QAction* const* row = p <= 2 ? frontAct[p - 1] : rearAct[p - 3];
        QList<QAction*> blocked;
        for (int band : blockedBands(b))
            blocked.append(row[band]);
        return blocked;
    }
    if (action == lSubAct)
        return {lSubAct, fSubAct};
    if (action == rSubAct)
        return {rSubAct, fSubAct};
    // A single subwoofer blocks both side subwoofers and each side one blocks it, but the left and
    // right subwoofers do not block each other.
    if (action == fSubAct)
        return {lSubAct, rSubAct, fSubAct};
    if (action == fcFullAct)
        return {fcHighAct, fcLowAct, fcFullAct};
    if (action == fcHighAct)
        return {fcHighAct, fcFullAct};
    if (action == fcLowAct)
        return {fcLowAct, fcFullAct};
    return {action};  // surround and rear-centre roles
}

void ChannelFrame::disableConflicts(int p, int b)
{
    for (QAction* action : conflictsOf(p, b))
        action->setEnabled(false);
}

// A released role frees only what no remaining holder still blocks: the
// enabled states are rebuilt from the roles the other outputs hold.
void ChannelFrame::enableReleased(int p, int b)
{
    // removeOne drops a single entry. If two other outputs both held front-left woofer, one entry
    // remains after the first release and keeps the woofer greyed out.
    heldElsewhere.removeOne(qMakePair(p, b));
    refreshEnabled();
}

void ChannelFrame::refreshEnabled()
{
    // "空" is not in roleActions, so it always stays enabled.
    for (QAction* action : qAsConst(roleActions))
        action->setEnabled(true);
    for (const auto& role : qAsConst(heldElsewhere))
        disableConflicts(role.first, role.second);
}

void ChannelFrame::applyAllTypes(const QList<int>& indexTypes, const QList<int>& speakerTypes)
{
    heldElsewhere.clear();
    // Entries past the shorter list or past the output count are ignored; with an empty list every
    // role action ends up enabled.
    const int count = qMin(AppData::outputCount(), qMin(indexTypes.size(), speakerTypes.size()));
    for (int i = 0; i < count; ++i) {
        const int p = indexTypes.at(i);
        const int b = speakerTypes.at(i);
        // The frame takes its own entry without emitting a signal. indexType and speakerType are
        // set even when the pair has no action; then currentAction becomes nullptr and the button
        // keeps its old text.
        if (i == channelIndex) {
            if (currentAction)
                currentAction->setChecked(false);
            indexType = p;
            speakerType = b;
            currentAction = actionFor(p, b);
            if (currentAction) {
                typeBtn->setText(AppData::speakerName(p, b));
                currentAction->setChecked(true);
            }
        } else {
            heldElsewhere.append(qMakePair(p, b));
        }
    }
    refreshEnabled();
}

void ChannelFrame::exclusiveTypeChange(int p, int b, bool selected)
{
    if (selected) {
        // Duplicates are kept on purpose: enableReleased removes one entry per release, so a role
        // counts as held while any holder remains.
        heldElsewhere.append(qMakePair(p, b));
        disableConflicts(p, b);
    } else {
        enableReleased(p, b);
    }
}

void ChannelFrame::chooseRole(QAction* action, int p, int b)
{
    // Picking the already current entry again does nothing and emits nothing.
    if (action == currentAction)
        return;
    if (currentAction)
        currentAction->setChecked(false);
    // The release always goes first: the receiver frees the old role before
    // it takes the new one.
    emit si_channel_type_change(indexType, speakerType, 0);
    currentAction = action;
    indexType = p;
    speakerType = b;
    typeBtn->setText(AppData::speakerName(p, b));
    emit si_channel_type_change(p, b, 1);
}

bool ChannelFrame::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == chLabel || watched == typeBtn) && event->type() == QEvent::MouseButtonPress)
        emit si_channel_selecte(channelIndex);
    // The press is passed on, so the button still clicks and opens its menu after selection is
    // reported.
    return QFrame::eventFilter(watched, event);
}

void ChannelFrame::setSelectedStyle(bool selected)
{
    // Repeated calls with the same state keep the stylesheet untouched.
    if (selected == isSelected)
        return;
    isSelected = selected;
    QString frameRule;
    QString vertical;
    QString horizontal;
    if (selected) {
        // Only the selected frame of the current output gets the red border; other selected frames
        // (linked outputs, for example) get just the red label colours, with no frame rule.
        if (channelIndex == AppData::currentChannel)
            frameRule = QStringLiteral("ChannelFrame{border:1 solid #ff3535;}");
        vertical = QStringLiteral("#ff6b6b");
        horizontal = QStringLiteral("#ff3535");
    } else {
        frameRule = QStringLiteral("ChannelFrame{border:0;}");
        vertical = QStringLiteral("#444444");
        horizontal = QStringLiteral("#292c33");
    }
    // setStyleSheet replaces the whole sheet, so the frame rule and both label rules are always
    // rebuilt together; %1 fills the vertical rule and %2 the horizontal one.
    setStyleSheet(frameRule
                  + QStringLiteral("ChannelFrame[orient=\"vertical\"] QLabel{background-color:%1;}"
                                   "ChannelFrame[orient=\"horizontal\"] QLabel{background-color:%2;}")
                        .arg(vertical, horizontal));
}

void ChannelFrame::setSpeakerButtonEnabled(bool enabled)
{
    typeBtn->setEnabled(enabled);
}

void ChannelFrame::applyMinimumSize()
{
    // Vertical frames stack the label over the button and need more height; horizontal ones need
    // more width for the 100-pixel button.
    if (orient == 1)
        setMinimumSize(120, 46);
    else
        setMinimumSize(140, 32);
}

void ChannelFrame::sl_btn_clicked()
{
    typeBtn->showMenu();
}

// The number pairs here must match actionFor: bands 0 full, 1 tweeter, 2 midrange, 3 woofer, 4
// mid-tweeter, 5 mid-woofer; subwoofers use band 6 and surround band 0.
void ChannelFrame::sl_null_act() { chooseRole(nullAct, 0, 0); }
void ChannelFrame::sl_front_left_tweeter() { chooseRole(frontAct[0][1], 1, 1); }
void ChannelFrame::sl_front_left_midrange() { chooseRole(frontAct[0][2], 1, 2); }
void ChannelFrame::sl_front_left_woofer() { chooseRole(frontAct[0][3], 1, 3); }
void ChannelFrame::sl_front_left_midrange_tweeter() { chooseRole(frontAct[0][4], 1, 4); }
void ChannelFrame::sl_front_left_midrange_woofer() { chooseRole(frontAct[0][5], 1, 5); }
void ChannelFrame::sl_front_left_full() { chooseRole(frontAct[0][0], 1, 0); }
void ChannelFrame::sl_front_right_tweeter() { chooseRole(frontAct[1][1], 2, 1); }
void ChannelFrame::sl_front_right_midrange() { chooseRole(frontAct[1][2], 2, 2); }
void ChannelFrame::sl_front_right_woofer() { chooseRole(frontAct[1][3], 2, 3); }
void ChannelFrame::sl_front_right_midrange_tweeter() { chooseRole(frontAct[1][4], 2, 4); }
void ChannelFrame::sl_front_right_midrange_woofer() { chooseRole(frontAct[1][5], 2, 5); }
void ChannelFrame::sl_front_right_full() { chooseRole(frontAct[1][0], 2, 0); }
void ChannelFrame::sl_rear_left_tweeter() { chooseRole(rearAct[0][1], 3, 1); }
void ChannelFrame::sl_rear_left_midrange() { chooseRole(rearAct[0][2], 3, 2); }
void ChannelFrame::sl_rear_left_woofer() { chooseRole(rearAct[0][3], 3, 3); }
void ChannelFrame::sl_rear_left_midrange_woofer() { chooseRole(rearAct[0][5], 3, 5); }
void ChannelFrame::sl_rear_left_full() { chooseRole(rearAct[0][0], 3, 0); }
void ChannelFrame::sl_rear_right_tweeter() { chooseRole(rearAct[1][1], 4, 1); }
void ChannelFrame::sl_rear_right_midrange() { chooseRole(rearAct[1][2], 4, 2); }
void ChannelFrame::sl_rear_right_woofer() { chooseRole(rearAct[1][3], 4, 3); }
void ChannelFrame::sl_rear_right_midrange_woofer() { chooseRole(rearAct[1][5], 4, 5); }
void ChannelFrame::sl_rear_right_full() { chooseRole(rearAct[1][0], 4, 0); }
void ChannelFrame::sl_fc_highfre() { chooseRole(fcHighAct, 5, 1); }
void ChannelFrame::sl_fc_lowfre() { chooseRole(fcLowAct, 5, 3); }
void ChannelFrame::sl_fc_fullfre() { chooseRole(fcFullAct, 5, 0); }
void ChannelFrame::sl_l_subwoofer() { chooseRole(lSubAct, 3, 6); }
void ChannelFrame::sl_r_subwoofer() { chooseRole(rSubAct, 4, 6); }
void ChannelFrame::sl_f_subwoofer() { chooseRole(fSubAct, 6, 6); }
void ChannelFrame::sl_l_surr() { chooseRole(lSurrAct, 7, 0); }
void ChannelFrame::sl_r_surr() { chooseRole(rSurrAct, 8, 0); }

// ---------------------------------------------------------------------------

ChannelLab::ChannelLab(QWidget* parent)
    : QLabel(parent)
    , plainStyle(QStringLiteral("QLabel{color: #dcdcdc;border:2px solid #dcdcdc}"))
{
    // Until setChannel runs, colorStyle is not built, so setChannel has to come before the label
    // is highlighted or pressed.
    setStyleSheet(plainStyle);
    setMaximumHeight(18);
}

void ChannelLab::setChannel(int channel)
{
    channelIndex = qint16(channel);
    buildColorStyle();
}

void ChannelLab::buildColorStyle()
{
    const QColor c = AppData::channelColor(channelIndex);
    // A channel colour of red 255, green 128, blue 0 gives "255,128,0", used for both the text and
    // the border.
    const QString rgb = QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
    colorStyle = QStringLiteral("QLabel{color: rgb(") + rgb + QStringLiteral(") ; border:2px solid rgb(")
                 + rgb + QStringLiteral(") }");
}

void ChannelLab::setHighlighted(bool h)
{
    highlighted = h;
    // While the label is pressed it already shows the colour style, so only the stored flag
    // changes here.
    if (!pressed)
        setStyleSheet(h ? colorStyle : plainStyle);
}

void ChannelLab::releaseLab()
{
    // Unlike a second click, this always returns to the plain style and reports the label as not
    // pressed.
    pressed = false;
    setStyleSheet(plainStyle);
    emit si_channelLab_pressed(channelIndex, false);
}

void ChannelLab::mousePressEvent(QMouseEvent*)
{
    // Each press toggles the state: a first press reports true and a second press reports false. A
    // highlighted label keeps its colour either way.
    pressed = !pressed;
    if (!highlighted)
        setStyleSheet(pressed ? colorStyle : plainStyle);
    emit si_channelLab_pressed(channelIndex, pressed);
}
