#pragma once
// Pictures for a person to look at, written only when VET_CAPTURAS names a folder: a window drawn in the
// middle of a 1366x768 main-window-sized backdrop in the light or dark sheet.
#include "qt_ui/kit/estilos_qt.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <memory>

namespace capturas {

inline QString carpeta() { return qEnvironmentVariable("VET_CAPTURAS"); }

// The parent a dialog takes its sheet from.
inline std::unique_ptr<QWidget> fondo(bool oscuro) {
    auto w = std::make_unique<QWidget>();
    w->setStyleSheet(estilos_qt::hoja(oscuro));
    w->resize(1366, 768);
    return w;
}

inline bool guardar(QWidget* fondo, QWidget* ventana, const QString& nombre) {
    fondo->show();
    ventana->show();
    QTest::qWait(50);
    QPixmap lienzo = fondo->grab();
    const QPixmap v = ventana->grab();
    QPainter p(&lienzo);
    p.fillRect(lienzo.rect(), QColor(0, 0, 0, 60));
    p.drawPixmap((lienzo.width() - v.width()) / 2, std::max(0, (lienzo.height() - v.height()) / 2), v);
    p.end();
    return lienzo.save(QDir(carpeta()).filePath(nombre + QStringLiteral(".png")));
}

}  // namespace capturas
