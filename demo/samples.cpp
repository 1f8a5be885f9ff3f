/*
 * Finds the sample files and cuts them into lines and fields for the steps. Failures are printed
 * through one helper that returns false, so a caller can return at once without printing again.
 */
#include "demo/samples.h"

#include <QFile>

#include "demo/demostep.h"

namespace demo {

QString sampleDir()
{
    const QByteArray env = qgetenv("QVDEMO_SAMPLES");
    return env.isEmpty() ? QStringLiteral(QV_DEMO_DATA_DIR) : QString::fromUtf8(env);
}

QString samplePath(const QString& name)
{
    return sampleDir() + QLatin1Char('/') + name;
}

bool readSample(DemoContext& ctx, const QString& name, QStringList& lines)
{
    QFile file(samplePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return fail(ctx, QStringLiteral("cannot read the sample file %1 (%2)").arg(file.fileName(), file.errorString()));
    // Reached only once the file is open: on failure the caller's list is left as it was.
    lines.clear();
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Trimming comes first, so an indented "#" line is skipped too and a carriage return
        // before the line feed is dropped.
        const QString text = line.trimmed();
        if (!text.isEmpty() && !text.startsWith(QLatin1Char('#')))
            lines.append(text);
    }
    return true;
}

bool sampleFields(DemoContext& ctx, const QString& name, const QString& line, int fields, QStringList& out)
{
    // Empty parts count, so "a||b" has three fields.
    out = line.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (out.size() >= fields)
        return true;
    return fail(ctx, QStringLiteral("sample file %1: a line of %2 fields, %3 expected: \"%4\"")
                         .arg(name)
                         .arg(out.size())
                         .arg(fields)
                         .arg(line));
}

bool fail(DemoContext& ctx, const QString& what)
{
    ctx.out << "error: " << what << "\n";
    ctx.out.flush();
    return false;
}

} // namespace demo
