#pragma once

// Helpers shared by the sources of the catalog (private).

#include <QString>
#include <QtGlobal>

namespace se {
class FormulaDispatch;
}

namespace KQ {
namespace detail {

/** Files the catalog reads whole (scripts, panels, help, imported formulas) are refused above this size. */
constexpr qint64 kMaxCatalogFileBytes = qint64(16) * 1024 * 1024;

/** The engine object of the formula request service (created on first use). */
se::FormulaDispatch* catalogEngine();

/**
 * Writes `bytes` to `path` through a temporary file, creating the folder.
 * False with an ERROR log line naming `what` and the path (never the
 * content) on any failure; the old file is then as it was.
 */
bool writeCatalogFile(const QString& path, const char* what, const QByteArray& bytes);

} // namespace detail
} // namespace KQ
