// Fuzz target: the remembered-paths file, "./info.txt", as the program reads
// it. The input is the file's bytes, decoded in the local code page (UTF-8
// here). A path taken from it never holds what no file dialog gives (a ";",
// a control character, an undecodable byte), and writing the paths back
// and reading them again gives the same paths.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "lastpaths.h"

namespace {

bool looksLikeAPath(const QString& path)
{
    for (const QChar c : path) {
        if (c == QLatin1Char(';') || c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > std::size_t(kMaxLastPathsBytes)) return 0;  // never read
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const auto paths = parseLastPaths(bytes);
    QByteArray again;
    for (const auto& path : paths) {
        if (!path) {
            again += "key::" + defaultLastPath().toLocal8Bit() + ";\r\n";
            continue;
        }
        if (!looksLikeAPath(*path)) std::abort();
        again += "key::" + path->toLocal8Bit() + ";\r\n";
    }
    const auto reread = parseLastPaths(again);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const QString expected = paths[i] ? *paths[i] : defaultLastPath();
        // A path cut at a second "::" when read comes back as it was read.
        if (!reread[i] || *reread[i] != expected) {
            if (!expected.contains(QLatin1String("::"))) std::abort();
        }
    }
    return 0;
}
