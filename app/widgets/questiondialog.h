// The small questions asked before a setting of the processor is reset or
// cleared: each is built the same way, and none answers with a change on a
// reflex.
#ifndef TALVORINE_QUESTIONDIALOG_H
#define TALVORINE_QUESTIONDIALOG_H

class QDialog;
class QPushButton;
class QString;
class QWidget;

namespace questiondialog {

// A question of 300 x 120 without a context-help button, deleted when it
// closes, with the given title and its safe answer made safe (below).
void prepare(QDialog* dialog, const QString& title, QPushButton* safeButton);

// The button that changes nothing answers Enter and Return and holds the
// focus when the question opens: a destructive answer needs a click or a
// deliberate Tab to its button. Escape and the close button reject the
// question, which no receiver takes as a yes.
void makeSafeDefault(QPushButton* safeButton);

// Asks text in a modal question built as the forms' are (a centred label
// "label", buttons "sureBtn" and "cancelBtn" below it), named name: true only
// for a click on (or Enter at a Tab to) yes.
bool ask(QWidget* parent, const QString& name, const QString& title, const QString& text, const QString& yes,
         const QString& no);

} // namespace questiondialog

#endif // TALVORINE_QUESTIONDIALOG_H
