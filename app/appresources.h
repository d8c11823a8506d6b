// The program's embedded resources and the look and language set up from
// them at start-up: application font, style sheet with its palette, and the
// translation that matches the system locale.
#ifndef TALVORINE_APPRESOURCES_H
#define TALVORINE_APPRESOURCES_H

#include <QColor>
#include <QString>

class QApplication;
class QTranslator;

namespace AppResources {

// Resource paths.
extern const char kStyleSheetPath[];   // ":/QuelmoAudio/resources/qssStyle/blackblue.qss"
extern const char kIconDir[];          // ":/QuelmoAudio/resources/icon/"

// The forms and widgets ask for "Microsoft Yahei"; on this platform that
// family is served by the CJK font below.
extern const char kUiFontFamily[];     // "Microsoft Yahei"
extern const char kUiFontSubstitute[]; // "Noto Sans CJK SC"
constexpr int kUiFontPixelSize = 13;

// Registers the embedded resources (icons, style sheet, translations). The
// resources live in a static library, so they are registered explicitly;
// calling it more than once is harmless.
void init();

// ":/QuelmoAudio/resources/icon/<name>".
QString iconPath(const QString& name);

// The icon of a mute button: "mute.png" while muted, else "voice.png".
QString muteIconPath(bool muted);

// The style sheet: its lines read one by one and joined with "\n".
// Returns false (and leaves sheet empty) when the resource cannot be opened.
bool readStyleSheet(QString* sheet);

// The palette colour named by the style sheet's first rule
// "QPalette{background:#292c33;}": the seven characters at position 20.
QColor paletteColor(const QString& sheet);

// Installs "Microsoft Yahei" at 13 pixels as the application font, with its
// substitute.
void applyApplicationFont(QApplication& app);

// Sets the palette built from the first rule's colour and the style sheet.
// Nothing is applied when the style sheet cannot be read.
bool applyStyleSheet(QApplication& app);

// Translation file for an AppData::uiLanguage code: 1 ":/qt/app_zh_Hans.qm",
// 2 ":/qt/app_zh_Hant.qm", any other code ":/qt/app_en.qm".
QString translationFile(int uiLanguage);

// Creates a translator owned by app, loads the file for the system locale
// and installs it (also when loading failed, so the Chinese source texts
// show). Returns the translator.
QTranslator* installTranslator(QApplication& app);

// Qt's own translation (file dialogs, standard buttons) for an
// AppData::uiLanguage code: "qtbase_zh_CN" for 1, "qtbase_zh_TW" for 2,
// none (English) for any other code.
QString qtTranslationName(int uiLanguage);

// Installs Qt's own translation for the system locale from Qt's translation
// folder, when there is one for the language and it loads. Returns the
// translator, or nullptr.
QTranslator* installQtTranslator(QApplication& app);

} // namespace AppResources

#endif // TALVORINE_APPRESOURCES_H
