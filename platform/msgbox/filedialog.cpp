/*
 * Puts three static file choosers behind the seam. Each packs its arguments into a DialogCall,
 * offers it to CDialogSeam::take, and runs the QFileDialog function only when take returns false.
 * In scripted mode the result comes from the answer's paths alone, with no check against the
 * filter or the start folder.
 */
#include "msgbox/filedialog.h"

#include "msgbox/dialogseam.h"

namespace ZB {

namespace {

DialogCall fileCall(const char* kind, QWidget* parent, const QString& caption, const QString& dir,
                    const QString& filter, QFileDialog::Options options)
{
    DialogCall call;
    call.kind = QString::fromLatin1(kind);
    call.hasParent = parent != nullptr;
    call.title = caption;
    call.dir = dir;
    call.filter = filter;
    call.options = int(options);
    return call;
}

} // namespace

QString CFileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter, QFileDialog::Options options)
{
    DialogAnswer answer;
    // value(0) gives an empty string for an empty list, so an answer without paths reads as
    // Cancel; paths a and b give a.
    if (CDialogSeam::take(fileCall("getSaveFileName", parent, caption, dir, filter, options), &answer))
        return answer.paths.value(0);
    // The null argument is Qt's selectedFilter output, so the caller does not learn which filter
    // was picked.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr, options);
}

QStringList CFileDialog::getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                          const QString& filter, QFileDialog::Options options)
{
    DialogAnswer answer;
    if (CDialogSeam::take(fileCall("getOpenFileNames", parent, caption, dir, filter, options), &answer))
        return answer.paths;
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, nullptr, options);
}

QString CFileDialog::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                          QFileDialog::Options options)
{
    DialogAnswer answer;
    // A folder chooser has no filter, so an empty one is logged.
    if (CDialogSeam::take(fileCall("getExistingDirectory", parent, caption, dir, QString(), options), &answer))
        return answer.paths.value(0);
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

} // namespace ZB
