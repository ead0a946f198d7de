#pragma once
// Helpers for driving widgets in tests.
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace pruebas_qt {

// Types any text, accented letters included (QTest::keyClicks aborts on non-ASCII).
inline void teclear(QWidget* w, const QString& texto) {
    for (const QChar c : texto) {
        if (c.unicode() < 128) {
            QTest::keyClicks(w, QString(c));
        } else {
            QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

}  // namespace pruebas_qt
