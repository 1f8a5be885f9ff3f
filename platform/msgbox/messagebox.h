#pragma once

#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QString>

class QWidget;

namespace ZB {

/**
 * The kit's modal message boxes, behind `CDialogSeam` (scripted in tests).
 * GUI thread only.
 */
class CMessageBox
{
public:
    /**
     * A question with standard buttons; returns the button clicked (Cancel
     * when the box is closed, and unscripted in scripted mode). `style`
     * chooses the kit's button styling and `flag` its "do not ask again"
     * mark; neither changes the answer here.
     */
    static QMessageBox::StandardButton question(int style, QWidget* parent, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                                bool flag = false);

    /**
     * A box with buttons of its own, added in the given order with their
     * roles; returns the index of the button clicked, -1 when the box was
     * closed otherwise (or unscripted in scripted mode).
     */
    static int ask(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                   const QList<QPair<QString, QMessageBox::ButtonRole>>& buttons);

    /** A note with an Ok button. */
    static void information(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);
};

} // namespace ZB
