#pragma once
// Helpers for driving widgets in tests.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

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

// Runs `accion` on the next modal window that is not `anterior` once it shows (polling the event loop).
inline void cuando_se_abra(std::function<void(QWidget*)> accion, QWidget* anterior = nullptr) {
    auto* reloj = new QTimer(qApp);
    reloj->setInterval(5);
    auto intentos = std::make_shared<int>(0);
    QObject::connect(reloj, &QTimer::timeout, reloj, [reloj, accion, anterior, intentos] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w != anterior && w->isVisible()) {
            reloj->stop();
            reloj->deleteLater();
            accion(w);
        } else if (++*intentos > 400) {
            reloj->stop();
            reloj->deleteLater();
        }
    });
    reloj->start();
}

struct CajaVista {
    QString titulo, texto;
    bool vista = false;
};

// Answers the next message box with `boton` and keeps what it said.
inline std::shared_ptr<CajaVista> responder_caja(QMessageBox::StandardButton boton, QWidget* anterior = nullptr) {
    auto vista = std::make_shared<CajaVista>();
    cuando_se_abra(
        [vista, boton](QWidget* w) {
            auto* caja = qobject_cast<QMessageBox*>(w);
            if (!caja) return;
            vista->vista = true;
            vista->titulo = caja->windowTitle();
            vista->texto = caja->text();
            caja->button(boton)->click();
        },
        anterior);
    return vista;
}

}  // namespace pruebas_qt
