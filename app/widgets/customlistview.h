// Pop-up list of the source combos: moving the mouse over the open list
// does not move the current item.
#ifndef TALVORINE_CUSTOMLISTVIEW_H
#define TALVORINE_CUSTOMLISTVIEW_H

#include <QListView>

class CustomListView : public QListView
{
    Q_OBJECT

public:
    explicit CustomListView(QWidget* parent = nullptr);
    ~CustomListView() override;

protected:
    bool event(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
};

#endif
