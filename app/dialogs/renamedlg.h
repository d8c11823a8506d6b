// Entry of a preset name: ASCII letters, digits and common Chinese
// characters, at most 20 bytes in GBK (10 Chinese characters or 20 letters
// and digits). The field always shows the name as it will be stored: any
// other character typed or pasted (a space, a hyphen) is dropped at once,
// text from a forbidden mark on and text that does not fit are cut from the
// end, and the hint below the field says what is allowed and, from the first
// drop on, that something was dropped; the window grows to show it whole.
#ifndef TALVORINE_RENAMEDLG_H
#define TALVORINE_RENAMEDLG_H

#include <QDialog>
#include <QString>

namespace Ui {
class RenameDlgClass;
}

class RenameDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxNameBytes = 20;
    // Full-width and typographic punctuation that a name may not hold.
    static const QString forbiddenPunctuation;

    explicit RenameDlg(QWidget* parent = nullptr);
    ~RenameDlg() override;

    // Puts name into the field as it is (not cut until the next edit).
    void setSceneName(const QString& name);
    // True when name holds none of the forbidden marks and counts at most
    // 20 bytes (a character U+4E00..U+9FA5 two, any other one).
    static bool nameFits(const QString& name);
    // name without the characters a name cannot hold; the forbidden marks
    // stay, for nameFits to cut the name before them.
    static QString storableCharacters(const QString& name);

signals:
    void si_eidtFinished(QString scene_name);

private slots:
    void sl_editFinished();
    void on_sureBtn_clicked();
    void on_cancelBtn_clicked();
    void sl_trimName(const QString& text);

private:
    void showHint(bool dropped);

    Ui::RenameDlgClass* ui;
    bool droppedSeen = false;  // a character typed or pasted was dropped
};

#endif // TALVORINE_RENAMEDLG_H
