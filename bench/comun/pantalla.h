#pragma once
// What the screen benchmarks share: the five-year store opened once, waiting for a window to be on
// screen, a screen kept shown for a whole run, a key pressed and released on a widget, and a name
// typed and erased key by key.
#include "comun/cinco_anios.h"

#include "store/database.h"

#include <benchmark/benchmark.h>

#include <algorithm>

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

// A screen kept for a whole benchmark: sized, shown and on screen before the first timing.
template <typename T>
T& en_pantalla(T* w, int ancho, int alto) {
    w->resize(ancho, alto);
    w->show();
    esperar_expuesta(w);
    return *w;
}

inline void tecla(QWidget* w, int clave, const QString& texto) {
    QKeyEvent baja(QEvent::KeyPress, clave, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(w, &baja);
    QKeyEvent sube(QEvent::KeyRelease, clave, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(w, &sube);
}

// One key per run: `nombre` typed through, then erased key by key, so every key changes what the
// field holds. The slowest key goes to the "peor_ms" counter.
inline void teclear_y_borrar(benchmark::State& state, QWidget* campo, const QString& nombre) {
    int i = 0;
    double peor = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const int n = static_cast<int>(nombre.size());
        const int paso = i++ % (2 * n);
        if (paso < n)
            tecla(campo, Qt::Key_unknown, QString(nombre.at(paso)));
        else
            tecla(campo, Qt::Key_Backspace, QString());
        QCoreApplication::processEvents();
        peor = std::max(peor, t.nsecsElapsed() / 1e6);
    }
    state.counters["peor_ms"] = peor;
}

}  // namespace bench_pantalla
