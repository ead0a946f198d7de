#pragma once
// What the screen benchmarks share: the five-year store opened once, waiting for a window to be on
// screen, and a key pressed and released on a widget.
#include "comun/cinco_anios.h"

#include "store/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace bench_pantalla {

inline Database& bd() {
    static Database db(cinco_anios::ruta());
    return db;
}

// Until the window is exposed (5 s at most), so the first timed run does not pay for the platform.
inline void esperar_expuesta(QWidget* w) {
    QElapsedTimer limite;
    limite.start();
    while ((!w->windowHandle() || !w->windowHandle()->isExposed()) && limite.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

inline void tecla(QWidget* w, int clave, const QString& texto) {
    QKeyEvent baja(QEvent::KeyPress, clave, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(w, &baja);
    QKeyEvent sube(QEvent::KeyRelease, clave, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(w, &sube);
}

}  // namespace bench_pantalla
