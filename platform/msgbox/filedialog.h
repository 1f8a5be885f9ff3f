#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

namespace ZB {

/**
 * The kit's file dialogs, `QFileDialog`'s static choosers behind
 * `CDialogSeam` (scripted in tests). An empty answer means Cancel. GUI
 * thread only.
 */
class CFileDialog
{
public:
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, QFileDialog::Options options = QFileDialog::Options());
    static QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter, QFileDialog::Options options = QFileDialog::Options());
    static QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                        QFileDialog::Options options = QFileDialog::ShowDirsOnly);
};

} // namespace ZB
