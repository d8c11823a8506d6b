/*
 * Holds the program's shared state as static atomics and maps library codes and indices to
 * translated texts, colours and model data. It also answers speaker-pairing questions by asking
 * the xdsp library for each output's role. Texts are kept as untranslated source strings marked
 * with QT_TRANSLATE_NOOP in the "AppData" context and go through tr() only when asked for.
 * partnerOutput builds on partnerPosition and outputCount. The current-model helpers read
 * modelType, so they follow whatever setModelType last stored.
 */
#include "appdata.h"

#include "xdsp_product_v2.h"

#include <iterator>

// A constexpr constructor with a constant argument gives these constant initialisation, so they
// hold their start values before any dynamic static initialiser could read them.
AppValue<int> AppData::currentChannel{0};
AppValue<int> AppData::modelType{0};
AppValue<int> AppData::audioSource{3};
AppValue<int> AppData::matrixSource{3};
std::atomic<bool> AppData::deviceLinked{false};
const QString AppData::hidVendorId = QStringLiteral("0x1234");
const QString AppData::hidProductId = QStringLiteral("0x1000");

struct hid_device_* hidDevice = nullptr;
QMutex hidMutex;
QVector<int> delayGroups;

namespace {
QString sceneSaveTarget;
} // namespace

// A const reference to the hidden string: readers see every change, but only setSaveSceneFileName
// can write it.
const QString& saveSceneFileName = sceneSaveTarget;

void setSaveSceneFileName(const QString& fileName)
{
    sceneSaveTarget = fileName;
}

namespace {

// Source names by XDSP_SOURCE index.
const char* const kSourceNames[XDSP_SRC_COUNT] = {
    QT_TRANSLATE_NOOP("AppData", "OFF"),
    QT_TRANSLATE_NOOP("AppData", "低电平"),
    QT_TRANSLATE_NOOP("AppData", "蓝牙音乐"),
    QT_TRANSLATE_NOOP("AppData", "高电平"),
    QT_TRANSLATE_NOOP("AppData", "光纤"),
    QT_TRANSLATE_NOOP("AppData", "同轴"),
    QT_TRANSLATE_NOOP("AppData", "USB"),
    QT_TRANSLATE_NOOP("AppData", "设备"),
    QT_TRANSLATE_NOOP("AppData", "蓝牙"),
    QT_TRANSLATE_NOOP("AppData", "收音"),
    QT_TRANSLATE_NOOP("AppData", "手机OTG"),
};

// Speaker role names for positions 1..6 by band 0..6; nullptr is a role that
// has no name (an empty, untranslated text).
const char* const kSpeakerNames[6][XDSP_BAND_COUNT] = {
    {QT_TRANSLATE_NOOP("AppData", "前左全频"), QT_TRANSLATE_NOOP("AppData", "前左高频"),
     QT_TRANSLATE_NOOP("AppData", "前左中频"), QT_TRANSLATE_NOOP("AppData", "前左低频"),
     QT_TRANSLATE_NOOP("AppData", "前左中高频"), QT_TRANSLATE_NOOP("AppData", "前左中低频"), nullptr},
    {QT_TRANSLATE_NOOP("AppData", "前右全频"), QT_TRANSLATE_NOOP("AppData", "前右高频"),
     QT_TRANSLATE_NOOP("AppData", "前右中频"), QT_TRANSLATE_NOOP("AppData", "前右低频"),
     QT_TRANSLATE_NOOP("AppData", "前右中高频"), QT_TRANSLATE_NOOP("AppData", "前右中低频"), nullptr},
    {QT_TRANSLATE_NOOP("AppData", "后左全频"), QT_TRANSLATE_NOOP("AppData", "后左高频"),
     QT_TRANSLATE_NOOP("AppData", "后左中频"), QT_TRANSLATE_NOOP("AppData", "后左低频"),
     QT_TRANSLATE_NOOP("AppData", "后左中高频"), QT_TRANSLATE_NOOP("AppData", "后左中低频"),
     QT_TRANSLATE_NOOP("AppData", "左超低频")},
    {QT_TRANSLATE_NOOP("AppData", "后右全频"), QT_TRANSLATE_NOOP("AppData", "后右高频"),
     QT_TRANSLATE_NOOP("AppData", "后右中频"), QT_TRANSLATE_NOOP("AppData", "后右低频"),
     QT_TRANSLATE_NOOP("AppData", "后右中高频"), QT_TRANSLATE_NOOP("AppData", "后右中低频"),
     QT_TRANSLATE_NOOP("AppData", "右超低频")},
    {QT_TRANSLATE_NOOP("AppData", "中置全频"), QT_TRANSLATE_NOOP("AppData", "中置高频"), nullptr,
     QT_TRANSLATE_NOOP("AppData", "中置低频"), nullptr, nullptr, nullptr},
    {nullptr, QT_TRANSLATE_NOOP("AppData", "后中置高频"), QT_TRANSLATE_NOOP("AppData", "后中置中频"),
     nullptr, nullptr, nullptr, QT_TRANSLATE_NOOP("AppData", "超低频")},
};

// Curve colours of outputs 0..15.
const QRgb kChannelColors[16] = {
    0x00aaf6, 0xa1ddff, 0x00be4e, 0x9cb413, 0xff971c, 0xffc2a2, 0xea2f94, 0xfa9e4c,
    0x00d3b3, 0x0070ed, 0xa22adc, 0xee6da6, 0xf2512a, 0xd10a15, 0xfefa14, 0x28ff30,
};

const char* const kModelNames[6] = {"KRVA524", "KRVA615", "PLW838", "TM702", "TM704", "TM706"};

} // namespace

// Maps a library error code to its message. Two pairs of codes share a text, and any code not
// listed, success included, gives an empty string.
QString AppData::errorText(int code)
{
    switch (code) {
    case XDSP_ERR_LIMIT:        return tr("调音超过限制！");
    case XDSP_ERR_FILE_MODEL:   return tr("文件型号与设备不匹配！");
    case XDSP_ERR_ENCRYPTED:    return tr("数据已加密！");
    case XDSP_ERR_MODEL:        return tr("该型号不可使用！");
    case XDSP_ERR_NO_DEVICE:    return tr("设备未连接到电脑！");
    case XDSP_ERR_BUSY:         return tr("设备被占用！");
    case XDSP_ERR_TIMEOUT:      return tr("超时！");
    case XDSP_ERR_LENGTH:
    case XDSP_ERR_RANGE:        return tr("参数超出范围！");
    case XDSP_ERR_REFUSED:
    case XDSP_ERR_NOT_ALLOWED:  return tr("不允许的操作！");
    case XDSP_ERR_VERIFY:       return tr("数据校验失败！");
    case XDSP_ERR_DATA:         return tr("数据错误！");
    case XDSP_ERR_FAILED:       return tr("连接失败，error：-1！");
    default:                    return QString();
    }
}

QString AppData::sourceName(int index)
{
    if (index < 0 || index >= XDSP_SRC_COUNT)
        return QString();
    return tr(kSourceNames[index]);
}

// Linear search over the translated names, so the name must be in the current language. An unknown
// name falls back to index 0, the same result as the first entry.
int AppData::sourceIndex(const QString& name)
{
    for (int i = 0; i < XDSP_SRC_COUNT; ++i) {
        if (sourceName(i) == name)
            return i;
    }
    return 0;
}

QString AppData::audioSourceName()
{
    return sourceName(audioSource);
}

QString AppData::matrixSourceName()
{
    return sourceName(matrixSource);
}

QString AppData::speakerName(int position, int band)
{
    // The two surround positions have one name for every band and are checked before the table,
    // which only covers positions 1..6 (row position - 1).
    if (position == XDSP_SPK_SURROUND_LEFT)
        return tr("左环绕");
    if (position == XDSP_SPK_SURROUND_RIGHT)
        return tr("右环绕");
    // Out-of-range positions or bands give the placeholder text, not an empty string.
    if (position < XDSP_SPK_FRONT_LEFT || position > XDSP_SPK_REAR_CENTER
        || band < 0 || band >= XDSP_BAND_COUNT)
        return tr("空");
    const char* name = kSpeakerNames[position - 1][band];
    // Gaps in the table give an empty string, so a role with no name shows blank, unlike the
    // out-of-range placeholder.
    return name ? tr(name) : QString();
}

QColor AppData::channelColor(int output)
{
    // Any index outside 0..15 draws white; the int cast keeps the comparison signed.
    if (output < 0 || output >= int(std::size(kChannelColors)))
        return QColor(QStringLiteral("white"));
    return QColor(kChannelColors[output]);
}

int AppData::uiLanguage()
{
    return uiLanguage(QLocale::system());
}

int AppData::uiLanguage(const QLocale& locale)
{
    // Example: zh_MO is Chinese but matches neither pair, so it gives 0; a German locale gives 3.
    switch (locale.language()) {
    case QLocale::Chinese: {
        const QString name = locale.name();
        if (name == QLatin1String("zh_CN") || name == QLatin1String("zh_SG"))
            return 1;
        if (name == QLatin1String("zh_TW") || name == QLatin1String("zh_HK"))
            return 2;
        return 0;
    }
    case QLocale::Russian:
        return 4;
    default:
        return 3;
    }
}

int AppData::partnerPosition(int position)
{
    switch (position) {
    case XDSP_SPK_FRONT_LEFT:      return XDSP_SPK_FRONT_RIGHT;
    case XDSP_SPK_FRONT_RIGHT:     return XDSP_SPK_FRONT_LEFT;
    case XDSP_SPK_REAR_LEFT:       return XDSP_SPK_REAR_RIGHT;
    case XDSP_SPK_REAR_RIGHT:      return XDSP_SPK_REAR_LEFT;
    case XDSP_SPK_SURROUND_LEFT:   return XDSP_SPK_SURROUND_RIGHT;
    case XDSP_SPK_SURROUND_RIGHT:  return XDSP_SPK_SURROUND_LEFT;
    case XDSP_SPK_EXTRA1_LEFT:     return XDSP_SPK_EXTRA1_RIGHT;
    case XDSP_SPK_EXTRA1_RIGHT:    return XDSP_SPK_EXTRA1_LEFT;
    case XDSP_SPK_EXTRA2_LEFT:     return XDSP_SPK_EXTRA2_RIGHT;
    case XDSP_SPK_EXTRA2_RIGHT:    return XDSP_SPK_EXTRA2_LEFT;
    default:                       return -1;
    }
}

int AppData::partnerOutput(int output)
{
    int position = 0;
    int band = 0;
    // If this output's role cannot be read, it has no partner.
    if (xdsp_audio_output_speaker_get(output, &position, &band) != XDSP_OK) return -1;
    const int mirror = partnerPosition(position);
    if (mirror < 0) return -1;
    // Scans upward from output 0, so the lowest match wins. For example, if outputs 4 and 6 both
    // play the mirrored position with output 1's band, 4 is returned. Outputs whose role cannot be
    // read are skipped.
    for (int i = 0; i < outputCount(); ++i) {
        if (i == output) continue;
        int p = 0;
        int b = 0;
        if (xdsp_audio_output_speaker_get(i, &p, &b) == XDSP_OK && p == mirror && b == band) return i;
    }
    return -1;
}

bool AppData::leadsJoint(int position, int joint)
{
    // Odd positions are the left of each pair. For example, position 3 leads under
    // XDSP_JOINT_LEFT_TO_RIGHT, and position 4 does not.
    const bool left = position % 2 == 1;
    if (joint == XDSP_JOINT_LEFT_TO_RIGHT)
        return left;
    if (joint == XDSP_JOINT_RIGHT_TO_LEFT)
        return !left;
    return false;
}

int AppData::outputCount()
{
    int inputs = 0;
    int outputs = 0;
    // Only the output count is used; the input count is discarded.
    xdsp_get_product_mainChannels(&inputs, &outputs);
    return outputs;
}

QString AppData::modelName(int index)
{
    // Indices outside the six known models give a fixed placeholder text.
    if (index < 0 || index >= int(std::size(kModelNames)))
        return QStringLiteral("unkown");
    return QString::fromLatin1(kModelNames[index]);
}

QString AppData::currentModelName()
{
    return modelName(modelType);
}

int AppData::outputsForModel(int model)
{
    // Model 2 gets 16 outputs, model 1 gets 10 and the other known models 8; negative or larger
    // indices lay out nothing.
    switch (model) {
    case 1: return 10;
    case 2: return 16;
    case 0: case 3: case 4: case 5: return 8;
    default: return 0;
    }
}

bool AppData::isWideModel(int model)
{
    // Unknown indices count as wide: -1 and 6 both give true, so maxFrequency then returns 20000.
    return model == 2 || model < 0 || model > 5;
}

bool AppData::isWideModel()
{
    return isWideModel(modelType.load());
}

int AppData::maxFrequency()
{
    return isWideModel() ? 20000 : 40000;
}

int AppData::eqBandCount()
{
    return kEqBandCount;
}

// These setters are the only writers of the AppValue fields; each is a single atomic store with no
// further synchronisation.
void AppData::setCurrentChannel(int channel)
{
    currentChannel.store(channel);
}

void AppData::setModelType(int type)
{
    modelType.store(type);
}

void AppData::setAudioSource(int source)
{
    audioSource.store(source);
}

void AppData::setMatrixSource(int source)
{
    matrixSource.store(source);
}
