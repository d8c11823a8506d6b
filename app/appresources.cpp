/*
 * Sets up the program's look and language at start-up from embedded Qt resources. init registers
 * the resource bundles, and it must run before any helper reads a ":/" path. The font and style
 * sheet helpers apply the UI font, palette and sheet to the application. The translator helpers
 * pick files through AppData::uiLanguage for the system locale. Translators are created with the
 * application as parent, so the application frees them.
 */
#include "appresources.h"

#include "appdata.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLibraryInfo>
#include <QPalette>
#include <QStringList>
#include <QTextStream>
#include <QTranslator>

// Q_INIT_RESOURCE declares the resource's initialiser in the enclosing
// namespace, so it is called from here, at global scope.
static void registerEmbeddedResources()
{
    Q_INIT_RESOURCE(talvorine);
    Q_INIT_RESOURCE(translations);
}

namespace AppResources {

const char kStyleSheetPath[] = ":/QuelmoAudio/resources/qssStyle/blackblue.qss";
const char kIconDir[] = ":/QuelmoAudio/resources/icon/";
const char kUiFontFamily[] = "Microsoft Yahei";
const char kUiFontSubstitute[] = "Noto Sans CJK SC";

void init()
{
    registerEmbeddedResources();
}

QString iconPath(const QString& name)
{
    return QLatin1String(kIconDir) + name;
}

QString muteIconPath(bool muted)
{
    return iconPath(muted ? QStringLiteral("mute.png") : QStringLiteral("voice.png"));
}

bool readStyleSheet(QString* sheet)
{
    sheet->clear();
    QFile file(QString::fromLatin1(kStyleSheetPath));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTextStream stream(&file);
    // Reading as UTF-8 keeps non-ASCII text in the sheet intact whatever the locale's codec is.
    stream.setCodec("UTF-8");
    QStringList lines;
    while (!stream.atEnd())
        lines << stream.readLine();
    file.close();
    *sheet = lines.join(QLatin1Char('\n'));
    return true;
}

QColor paletteColor(const QString& sheet)
{
    // Index 20 is where '#' sits in "QPalette{background:#292c33;}", after 9 + 11 characters. A
    // sheet that starts differently yields an invalid colour, and applyStyleSheet then skips the
    // palette.
    return QColor(sheet.mid(20, 7));
}

void applyApplicationFont(QApplication& app)
{
    const QString family = QString::fromLatin1(kUiFontFamily);
    // The substitution is registered before the font is built, so lookups of the family fall to
    // the substitute.
    QFont::insertSubstitution(family, QString::fromLatin1(kUiFontSubstitute));
    QFont font(family);
    font.setPixelSize(kUiFontPixelSize);
    app.setFont(font);
}

bool applyStyleSheet(QApplication& app)
{
    QString sheet;
    if (!readStyleSheet(&sheet))
        return false;
    const QColor color = paletteColor(sheet);
    if (color.isValid())
        app.setPalette(QPalette(color));
    app.setStyleSheet(sheet);
    return true;
}

QString translationFile(int uiLanguage)
{
    switch (uiLanguage) {
    case 1:  return QStringLiteral(":/qt/app_zh_Hans.qm");
    case 2:  return QStringLiteral(":/qt/app_zh_Hant.qm");
    default: return QStringLiteral(":/qt/app_en.qm");
    }
}

QTranslator* installTranslator(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    // The load result is ignored and the translator is installed either way. Codes 0, 3 and 4 all
    // load the English file.
    translator->load(translationFile(AppData::uiLanguage()));
    app.installTranslator(translator);
    return translator;
}

QString qtTranslationName(int uiLanguage)
{
    switch (uiLanguage) {
    case 1:
        return QStringLiteral("qtbase_zh_CN");
    case 2:
        return QStringLiteral("qtbase_zh_TW");
    default:
        return QString();
    }
}

QTranslator* installQtTranslator(QApplication& app)
{
    const QString name = qtTranslationName(AppData::uiLanguage());
    if (name.isEmpty())
        return nullptr;
    auto* translator = new QTranslator(&app);
    // A translator that fails to load is deleted, not installed, and nullptr tells the caller that
    // none is active.
    if (!translator->load(name, QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    app.installTranslator(translator);
    return translator;
}

} // namespace AppResources
