/*
 * Checks a file name and joins it to a folder. Both public functions use the same refusal test,
 * which returns a reason text or null for an accepted name, so their answers agree.
 */
#include "common/safepath.h"

#include "common/log.h"

namespace KQ {

namespace {

const char* refusal(const QString& name, const QString& suffix)
{
    if (name.isEmpty())
        return "empty name";
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return "dot name";
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return "separator in name";
        if (c.unicode() == 0)
            return "NUL in name";
    }
    // Counts bytes, not characters: 85 Chinese characters of three bytes each make 255 and pass,
    // 86 make 258 and are refused.
    if ((name + suffix).toUtf8().size() > kMaxFileNameBytes)
        return "name too long";
    return nullptr;
}

} // namespace

bool isSafeFileName(const QString& name, const QString& suffix)
{
    return refusal(name, suffix) == nullptr;
}

bool safeFilePath(const QString& folder, const QString& name, const QString& suffix, QString& path)
{
    path.clear();
    if (const char* why = refusal(name, suffix)) {
        // The name is outside input: say why, and how long it was, not what it holds.
        QV_WARN(g_MWStdLogger, utils::bfmt("[safeFilePath] refused a file name (%1%, %2% characters)", why,
                                           name.size()));
        return false;
    }
    QString base = folder;
    // "/data//" becomes "/data", while the size test keeps the root "/" whole.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // An empty folder gives a relative path, not one starting at the root.
    if (base.isEmpty())
        path = name + suffix;
    else if (base == QLatin1String("/"))
        path = base + name + suffix;
    else
        path = base + QLatin1Char('/') + name + suffix;
    return true;
}

} // namespace KQ
