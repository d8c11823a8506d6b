#include "failuretexts.h"

#include "appdata.h"
#include "hidlink.h"
#include "msgworker.h"
#include "xdsp_product_v2.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>

namespace failuretexts {

QString deviceErrorText(int code)
{
    const QString text = AppData::errorText(code);
    if (!text.isEmpty())
        return text;
    if (code == XDSP_ERR_NOT_CONNECTED)
        return QCoreApplication::translate("NoDevInfoDlgClass", "未连接到设备！");
    return AppData::errorText(XDSP_ERR_DATA);
}

bool linkLost()
{
    return !AppData::deviceLinked || hidlink::deviceGone();
}

QString operationErrorText(int code)
{
    if (code == XDSP_ERR_NOT_CONNECTED || linkLost())
        return AppData::errorText(XDSP_ERR_NO_DEVICE);
    return deviceErrorText(code);
}

QString linkErrorText(int ret)
{
    QString text;
    if (ret == XDSP_ERR_TIMEOUT || ret == XDSP_ERR_NO_DATA) {
        text = QCoreApplication::translate("QuelmoAudio", "处理器没有应答。");
    } else {
        text = AppData::errorText(ret);
        if (text.isEmpty())
            text = QCoreApplication::translate("QuelmoAudio", "连接失败，error：%1！").arg(ret);
    }
    // A processor of another model stays one: another attempt cannot help.
    if (ret == XDSP_ERR_MODEL)
        return text;
    // The button is named as it reads then.
    return text + QLatin1Char('\n')
        + QCoreApplication::translate("QuelmoAudio", "按“%1”按钮可再次连接。")
              .arg(QCoreApplication::translate("QuelmoAudio", "未连接"));
}

QString openFailureText(bool listed, bool permissionDenied, const QString& reason)
{
    if (!listed)
        return AppData::errorText(XDSP_ERR_NO_DEVICE);
    QString text = QCoreApplication::translate("QuelmoAudio", "已找到处理器，但无法打开：%1").arg(reason);
    if (permissionDenied)
        text += QLatin1Char('\n')
            + QCoreApplication::translate("QuelmoAudio", "请在终端中运行下面的命令安装 udev 规则，然后重新插入处理器：");
    return text;
}

QString systemErrorText(const QString& reason)
{
    // The reason arrives as text (a QFile error string, or qt_error_string
    // of an errno), worded in the locale that is still in force: it is
    // matched against the same words of each errno.
    static const struct {
        int error;
        const char* text;
    } kTexts[] = {
        {EACCES, QT_TRANSLATE_NOOP("QuelmoAudio", "没有访问权限")},
        {ENOENT, QT_TRANSLATE_NOOP("QuelmoAudio", "没有这个文件或文件夹")},
        {EISDIR, QT_TRANSLATE_NOOP("QuelmoAudio", "这是一个文件夹")},
        {ENOSPC, QT_TRANSLATE_NOOP("QuelmoAudio", "磁盘空间不足")},
        {EROFS, QT_TRANSLATE_NOOP("QuelmoAudio", "文件系统是只读的")},
    };
    for (const auto& t : kTexts)
        if (reason == qt_error_string(t.error))
            return QCoreApplication::translate("QuelmoAudio", t.text);
    return reason;
}

QString sceneFileFailureText(bool writing, const QString& path, const QString& reason)
{
    const QString file = QDir::toNativeSeparators(path);
    return writing ? QCoreApplication::translate("QuelmoAudio", "无法写入文件 %1：%2").arg(file, reason)
                   : QCoreApplication::translate("QuelmoAudio", "无法读取文件 %1：%2").arg(file, reason);
}

QString sceneFileFailureText(const SceneFileFailure& failure)
{
    const QString file = QDir::toNativeSeparators(failure.path);
    switch (failure.cause) {
    case SceneFileFailure::SystemError:
        break;
    case SceneFileFailure::Folder:
        return sceneFileFailureText(failure.writing, failure.path,
                                    QCoreApplication::translate("QuelmoAudio", "这是一个文件夹"));
    case SceneFileFailure::NotRegular:
        return sceneFileFailureText(
            failure.writing, failure.path,
            QCoreApplication::translate("QuelmoAudio", "这不是普通文件（而是管道、设备或套接字）"));
    case SceneFileFailure::Empty:
        return QCoreApplication::translate("QuelmoAudio", "场景文件 %1 是空的。").arg(file);
    case SceneFileFailure::TooLarge:
        return QCoreApplication::translate("QuelmoAudio", "文件 %1 太大，不是场景文件。").arg(file);
    case SceneFileFailure::NotScene:
        return QCoreApplication::translate("QuelmoAudio", "文件 %1 不是场景文件。").arg(file);
    case SceneFileFailure::OtherKind:
        // The command is named as the scene menu shows it.
        return failure.whole
            ? QCoreApplication::translate("QuelmoAudio", "%1 是当前设置的场景文件，请用“%2”加载。")
                  .arg(file, QCoreApplication::translate("QuelmoAudio", "加载 电脑上场景文件"))
            : QCoreApplication::translate("QuelmoAudio", "%1 是整机场景文件，请用“%2”加载。")
                  .arg(file, QCoreApplication::translate("QuelmoAudio", "加载 整机场景"));
    case SceneFileFailure::OtherModel:
        return QCoreApplication::translate("QuelmoAudio", "%1 是型号 %2 的场景文件，不能加载到 %3。")
            .arg(file, failure.model.isEmpty() ? QStringLiteral("?") : failure.model, AppData::currentModelName());
    case SceneFileFailure::Damaged:
        return QCoreApplication::translate("QuelmoAudio", "场景文件 %1 已损坏（校验和不符）。").arg(file);
    }
    return sceneFileFailureText(failure.writing, failure.path, systemErrorText(failure.reason));
}

// The rule is written in place rather than copied from a file, so the
// command works from any folder, with or without the sources at hand. Its
// text is the one of resources/udev/70-talvorine.rules.
const char* const kUdevRuleCommand =
    "echo 'SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1234\", ATTRS{idProduct}==\"1000\", TAG+=\"uaccess\"'"
    " | sudo tee /etc/udev/rules.d/70-talvorine.rules > /dev/null"
    " && sudo udevadm control --reload && sudo udevadm trigger";

QString udevRuleCommandLines()
{
    // A line that ends in a pipe or in && goes on on the next one, so the
    // lines pasted into a shell are still the one command.
    return QString::fromLatin1(kUdevRuleCommand)
        .replace(QLatin1String(" | "), QLatin1String(" |\n"))
        .replace(QLatin1String(" && "), QLatin1String(" &&\n"));
}

} // namespace failuretexts
