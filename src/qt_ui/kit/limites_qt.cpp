/*
 * Caps text length: line edits by their own maximum, plain text edits by cutting the excess after
 * each change.
 */
#include "qt_ui/kit/limites_qt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace limites_qt {

void limitar(QLineEdit* campo, int maximo) { campo->setMaxLength(maximo); }

void limitar(QComboBox* editable, int maximo) {
    // A box that is not editable has no line edit and is left alone.
    if (QLineEdit* linea = editable->lineEdit()) linea->setMaxLength(maximo);
}

void limitar(QPlainTextEdit* campo, int maximo) {
    QObject::connect(campo, &QPlainTextEdit::textChanged, campo, [campo, maximo] {
        const int sobra = static_cast<int>(campo->toPlainText().size()) - maximo;
        if (sobra <= 0) return;
        // What was just typed or pasted sits before the cursor: that is what goes.
        QTextCursor cursor = campo->textCursor();
        const int fin = cursor.position();
        // With a limit of 10, 13 characters and the cursor at 8, characters 5 to 7 go.
        if (fin >= sobra) {
            cursor.setPosition(fin - sobra);
            cursor.setPosition(fin, QTextCursor::KeepAnchor);
        } else {
            cursor.setPosition(maximo);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        // This fires textChanged again; the length then equals the limit, so the nested call
        // returns at once.
        cursor.removeSelectedText();
        campo->setTextCursor(cursor);
    });
}

}  // namespace limites_qt
