// Translations: the three sources agree, the English one is complete, and
// the compiled files embedded under :/qt/ give the expected texts.
#include "appdata.h"
#include "appresources.h"

#include <QtTest>

#include <QLibraryInfo>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// One message of a .ts file, keyed elsewhere by context and source.
struct TsMessage {
    QString translation;
    QString type;   // "", "unfinished", "vanished" or "obsolete"
    QString comment;
};

using TsKey = QPair<QString, QString>;  // (context, source)

// (context, source) -> message. A message that does not hold exactly one
// source and one translation, or a second message of the same key, is
// reported in *error.
QHash<TsKey, TsMessage> readTs(const QString& path, QString* error)
{
    QHash<TsKey, TsMessage> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + path;
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Any element called "name" sets the context for the messages that follow it.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
            continue;
        }
        if (xml.name() != QLatin1String("message"))
            continue;
        QStringList sources;
        int translations = 0;
        TsMessage message;
        // Reads only the direct children of this message; readElementText and skipCurrentElement
        // each leave the reader at the child's end.
        while (xml.readNextStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("source")) {
                sources << xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                ++translations;
                // A translation without a type attribute gives an empty type, which counts as
                // finished.
                message.type = xml.attributes().value(QLatin1String("type")).toString();
                message.translation = xml.readElementText();
            } else if (name == QLatin1String("comment")) {
                message.comment = xml.readElementText();
            } else {
                // Other children, such as locations, are skipped.
                xml.skipCurrentElement();
            }
        }
        // Such a message is reported and left out of the result.
        if (sources.size() != 1 || translations != 1) {
            // Only the first problem is kept, so the message points at the earliest one.
            if (error->isEmpty())
                *error = QStringLiteral("%1: a message in %2 holds %3 sources and %4 translations: %5")
                             .arg(path, context).arg(sources.size()).arg(translations)
                             .arg(sources.join(QStringLiteral(" | ")));
            continue;
        }
        const auto key = qMakePair(context, sources.first());
        // The later of two duplicates replaces the earlier in the result.
        if (messages.contains(key) && error->isEmpty())
            *error = QStringLiteral("duplicate message %1 / %2").arg(context, sources.first());
        messages.insert(key, message);
    }
    if (xml.hasError())
        *error = path + QStringLiteral(": ") + xml.errorString();
    return messages;
}

bool active(const TsMessage& m)
{
    // Empty and "unfinished" types both count as active.
    return m.type != QLatin1String("vanished") && m.type != QLatin1String("obsolete");
}

QString tsPath(const char* name)
{
    // The source directory macro is a string literal joined to the folder at compile time.
    return QStringLiteral(TALVORINE_SOURCE_DIR "/translations/") + QLatin1String(name);
}

// Matches one character of U+3000–U+9FFF (CJK punctuation, kana and unified ideographs) or of the
// fullwidth forms U+FF00–U+FFEF, so fullwidth punctuation counts too.
const QRegularExpression kCjk(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sourcesAgree();
    void translationFileByLanguage();
    void compiledFilesLoad();
    void compiledFilesTranslateEverySource_data();
    void compiledFilesTranslateEverySource();
    void qtsOwnTexts();
    void english_data();
    void english();
    void englishAppDataComplete();
    void traditionalChinese();
    void traditionalVocabulary_data();
    void traditionalVocabulary();
    void progressTitle_data();
    void progressTitle();

private:
    void install(const QString& file);
    // One translator serves every row; load() replaces its contents and cleanup() removes it from
    // the application.
    QTranslator m_translator;
};

void TestTranslations::initTestCase()
{
    AppResources::init();
}

void TestTranslations::cleanup()
{
    // Runs after every row; removing a translator that was never installed does nothing.
    QCoreApplication::removeTranslator(&m_translator);
}

void TestTranslations::install(const QString& file)
{
    QVERIFY(m_translator.load(file));
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void TestTranslations::sourcesAgree()
{
    // The same error string is shared by all three reads, so each is checked right after its own
    // read.
    QString error;
    const auto hans = readTs(tsPath("app_zh_Hans.ts"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const auto hant = readTs(tsPath("app_zh_Hant.ts"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const auto en = readTs(tsPath("app_en.ts"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Guards against a nearly empty file passing every comparison.
    QVERIFY(hans.size() > 300);

    // Simplified Chinese is the reference: each active message there must be active and finished
    // in both other files.
    for (auto it = hans.cbegin(); it != hans.cend(); ++it) {
        if (!active(it.value()))
            continue;
        const QString where = it.key().first + QStringLiteral(" / ") + it.key().second;
        QVERIFY2(en.contains(it.key()) && active(en.value(it.key())), qPrintable("English lacks " + where));
        QVERIFY2(hant.contains(it.key()) && active(hant.value(it.key())),
                 qPrintable("Traditional Chinese lacks " + where));
        const TsMessage e = en.value(it.key());
        QVERIFY2(e.type.isEmpty() && !e.translation.isEmpty(), qPrintable("unfinished English: " + where));
        // A finished English text may still hold no CJK character.
        QVERIFY2(!kCjk.match(e.translation).hasMatch(), qPrintable("Chinese in English: " + where));
        const TsMessage t = hant.value(it.key());
        QVERIFY2(t.type.isEmpty() && !t.translation.isEmpty(),
                 qPrintable("unfinished Traditional Chinese: " + where));
    }
    // The reverse check needs only the key to exist in Simplified Chinese, whatever its type
    // there.
    for (auto it = en.cbegin(); it != en.cend(); ++it) {
        if (active(it.value()))
            QVERIFY2(hans.contains(it.key()), qPrintable("only in English: " + it.key().second));
    }
}

void TestTranslations::translationFileByLanguage()
{
    // Language 1 selects Simplified and 2 Traditional Chinese; every other value, negative ones
    // included, falls back to English.
    QCOMPARE(AppResources::translationFile(1), QStringLiteral(":/qt/app_zh_Hans.qm"));
    QCOMPARE(AppResources::translationFile(2), QStringLiteral(":/qt/app_zh_Hant.qm"));
    for (int other : {0, 3, 4, -1, 5})
        QCOMPARE(AppResources::translationFile(other), QStringLiteral(":/qt/app_en.qm"));
}

void TestTranslations::compiledFilesLoad()
{
    for (const char* name : {":/qt/app_zh_Hans.qm", ":/qt/app_zh_Hant.qm", ":/qt/app_en.qm"}) {
        QTranslator t;
        QVERIFY2(t.load(QString::fromLatin1(name)), name);
        QVERIFY2(!t.isEmpty(), name);
    }
}

// lrelease keeps one translation per message: each active message of a .ts
// file must come back, as written there, from the compiled file.
void TestTranslations::compiledFilesTranslateEverySource_data()
{
    QTest::addColumn<QString>("ts");
    QTest::addColumn<QString>("qm");
    QTest::newRow("Simplified Chinese") << "app_zh_Hans.ts" << ":/qt/app_zh_Hans.qm";
    QTest::newRow("Traditional Chinese") << "app_zh_Hant.ts" << ":/qt/app_zh_Hant.qm";
    QTest::newRow("English") << "app_en.ts" << ":/qt/app_en.qm";
}

void TestTranslations::compiledFilesTranslateEverySource()
{
    QFETCH(QString, ts);
    QFETCH(QString, qm);
    QString error;
    // qPrintable's buffer lives until the end of the full expression, long enough for tsPath to
    // copy it.
    const auto messages = readTs(tsPath(qPrintable(ts)), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTranslator compiled;
    QVERIFY(compiled.load(qm));
    for (auto it = messages.cbegin(); it != messages.cend(); ++it) {
        if (!active(it.value()))
            continue;
        const QByteArray context = it.key().first.toUtf8();
        const QByteArray source = it.key().second.toUtf8();
        const QByteArray comment = it.value().comment.toUtf8();
        // A message with a comment is stored under it, so the comment must be passed to find it;
        // an empty one is passed as null.
        const QString got = compiled.translate(context.constData(), source.constData(),
                                               comment.isEmpty() ? nullptr : comment.constData());
        const QString where = it.key().first + QStringLiteral(" / ") + it.key().second;
        // An empty result means the compiled file lacks this message.
        QVERIFY2(!got.isEmpty(), qPrintable(qm + " lacks " + where));
        // The compiled text must equal the .ts text exactly.
        QCOMPARE(got, it.value().translation);
    }
}

// Qt's own texts (standard buttons, file dialogs) follow the language of
// the program's translation; English needs no file.
void TestTranslations::qtsOwnTexts()
{
    QCOMPARE(AppResources::qtTranslationName(1), QStringLiteral("qtbase_zh_CN"));
    QCOMPARE(AppResources::qtTranslationName(2), QStringLiteral("qtbase_zh_TW"));
    for (int other : {0, 3, 4, -1})
        QVERIFY(AppResources::qtTranslationName(other).isEmpty());
    // Qt's own translations come from its installed translations folder, so these rows need it
    // present.
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    for (int language : {1, 2}) {
        QTranslator t;
        QVERIFY2(t.load(AppResources::qtTranslationName(language), folder), qPrintable(folder));
        // Qt's standard Cancel text must contain the expected Chinese word.
        const QString cancel = t.translate("QPlatformTheme", "Cancel");
        QVERIFY2(cancel.contains(QStringLiteral("取消")), qPrintable(cancel));
        const QString open = t.translate("QFileDialog", "Look in:");
        QVERIFY2(!open.isEmpty() && kCjk.match(open).hasMatch(), qPrintable(open));
    }
}

void TestTranslations::english_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("english");
    // Each row translates one source in one context with the English file installed.
    QTest::newRow("status -12") << "AppData" << "设备未连接到电脑！"
                                << "The device is not connected to the computer!";
    QTest::newRow("status -1") << "AppData" << "连接失败，error：-1！" << "Connection failed, error: -1!";
    QTest::newRow("source 3") << "AppData" << "高电平" << "Hi.Level";
    // The translation holds "&&", which a label or button shows as a single ampersand, since one &
    // marks a shortcut key.
    QTest::newRow("speaker") << "AppData" << "后右中高频" << "RR-M&&T";
    QTest::newRow("no role") << "AppData" << "空" << "Null";
    QTest::newRow("menu") << "ChannelFrame" << "中高频" << "Midrange Tweeter";
    // One English title for the error box, whichever window opens it.
    for (const char* context : {"QuelmoAudio", "DevSceneDlg", "UpgradeDlg"})
        QTest::newRow(qPrintable(QStringLiteral("error box, %1").arg(QLatin1String(context))))
            << context << "错误提示" << "Error";
    QTest::newRow("scene file not written") << "QuelmoAudio" << "无法写入文件 %1：%2"
                                            << "The file %1 could not be written: %2";
    QTest::newRow("high-pass held") << "QuelmoAudio" << "高通已限制在低通频率 %1 Hz"
                                    << "High-pass held at the low-pass frequency, %1 Hz";
    QTest::newRow("low-pass held") << "QuelmoAudio" << "低通已限制在高通频率 %1 Hz"
                                   << "Low-pass held at the high-pass frequency, %1 Hz";
    QTest::newRow("high-pass caption") << "QuelmoAudio" << "高通" << "High-Pass";
    // The same source as the row above gives another English text here, so contexts must be kept
    // apart.
    QTest::newRow("high-pass default") << "XoverLab" << "高通" << "Hi-Pass";
    QTest::newRow("form text") << "QuelmoAudioClass" << "场景" << "Memory";
    QTest::newRow("model dialog") << "ModelSelectDlg" << "型号选择" << "Model Selection";
    QTest::newRow("band type") << "EqCtrlWidget" << "PEAK" << "PEAK";
}

void TestTranslations::english()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, english);
    install(QStringLiteral(":/qt/app_en.qm"));
    // translate() takes its source text as UTF-8.
    QCOMPARE(QCoreApplication::translate(qPrintable(context), source.toUtf8().constData()), english);
}

void TestTranslations::englishAppDataComplete()
{
    install(QStringLiteral(":/qt/app_en.qm"));
    QCOMPARE(AppData::errorText(-14), QStringLiteral("Data encrypted!"));
    QCOMPARE(AppData::sourceName(2), QStringLiteral("BT Music"));
    QCOMPARE(AppData::sourceIndex(QStringLiteral("BT Music")), 2);
    // Under English the Chinese name yields 0.
    QCOMPARE(AppData::sourceIndex(QStringLiteral("蓝牙音乐")), 0);
    QCOMPARE(AppData::speakerName(6, 1), QStringLiteral("RC-Treble"));

    // Every text AppData hands out has its English form.
    QStringList texts;
    // 19 status codes, 11 sources and 10 × 9 speaker names: 120 texts in all.
    for (int code = -18; code <= 0; ++code)
        texts << AppData::errorText(code);
    for (int i = 0; i <= 10; ++i)
        texts << AppData::sourceName(i);
    for (int p = 0; p <= 9; ++p)
        for (int b = -1; b <= 7; ++b)
            texts << AppData::speakerName(p, b);
    for (const QString& t : texts)
        QVERIFY2(!kCjk.match(t).hasMatch(), qPrintable(t));
}

void TestTranslations::traditionalChinese()
{
    install(QStringLiteral(":/qt/app_zh_Hant.qm"));
    QCOMPARE(AppData::sourceName(2), QStringLiteral("藍牙音樂"));
    QCOMPARE(AppData::errorText(-14), QStringLiteral("資料已加密！"));
    // Speaker 3 with 0 as the second argument.
    QCOMPARE(AppData::speakerName(3, 0), QStringLiteral("後左全頻"));
    QCOMPARE(QCoreApplication::translate("RestoreBalance", "是否改为直通均衡？"),
             QStringLiteral("是否改為直通均衡？"));
    QCOMPARE(QCoreApplication::translate("QuelmoAudio", "高通已限制在低通频率 %1 Hz"),
             QStringLiteral("高通已限制在低通頻率 %1 Hz"));
}

// Traditional Chinese speaks Taiwan's vocabulary throughout: a word never
// shows in its mainland form beside the Taiwan one.
void TestTranslations::traditionalVocabulary_data()
{
    QTest::addColumn<QString>("mainland");
    QTest::addColumn<QString>("taiwan");
    QTest::newRow("firmware") << QStringLiteral("固件") << QStringLiteral("韌體");
    QTest::newRow("file") << QStringLiteral("文件") << QStringLiteral("檔案");
}

void TestTranslations::traditionalVocabulary()
{
    QFETCH(QString, mainland);
    QFETCH(QString, taiwan);
    QString error;
    const auto hant = readTs(tsPath("app_zh_Hant.ts"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Counts messages that use the Taiwan form, so a word that appears nowhere cannot pass
    // unnoticed.
    int taiwanForms = 0;
    for (auto it = hant.cbegin(); it != hant.cend(); ++it) {
        if (!active(it.value()))
            continue;
        const QString& text = it.value().translation;
        // A failure shows the context and the offending text.
        QVERIFY2(!text.contains(mainland), qPrintable(it.key().first + QStringLiteral(" / ") + text));
        taiwanForms += text.contains(taiwan) ? 1 : 0;
    }
    // At least one message must use the Taiwan form.
    QVERIFY(taiwanForms > 0);
}

// The progress window's form title is its class name: every language gives
// it a word of its own.
void TestTranslations::progressTitle_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::newRow("Simplified Chinese") << ":/qt/app_zh_Hans.qm" << QStringLiteral("进度");
    QTest::newRow("Traditional Chinese") << ":/qt/app_zh_Hant.qm" << QStringLiteral("進度");
    QTest::newRow("English") << ":/qt/app_en.qm" << "Progress";
}

void TestTranslations::progressTitle()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    install(file);
    // The form's context is its class name with "Class" appended, and the source text is the class
    // name itself.
    QCOMPARE(QCoreApplication::translate("LinkProcessDlgClass", "LinkProcessDlg"), title);
}

// Runs with a QCoreApplication only, since none of these checks builds a widget.
QTEST_GUILESS_MAIN(TestTranslations)
#include "test_translations.moc"
