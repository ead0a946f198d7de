#pragma once
// What the report tests share: rows built from literals, the recorder's look-ups, pixel probes.
#include "documents/reporte.h"
#include "store/fila.h"
#include "store/reloj.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>

inline Fila fila(std::initializer_list<std::pair<const char*, QVariant>> valores) {
    QStringList columnas;
    QVariantList datos;
    for (const auto& [k, v] : valores) {
        columnas << QString::fromUtf8(k);
        datos << v;
    }
    return Fila(columnas, datos);
}

// Texts drawn at a given top y, in drawing order.
inline QList<reporte::Trazo> textos_en(const reporte::Grabadora& g, double y) {
    QList<reporte::Trazo> r;
    for (const auto& t : g.trazos)
        if (t.tipo == reporte::Trazo::Tipo::texto && qAbs(t.caja.y() - y) < 0.01) r << t;
    return r;
}

inline QList<reporte::Trazo> de_tipo(const reporte::Grabadora& g, reporte::Trazo::Tipo tipo) {
    QList<reporte::Trazo> r;
    for (const auto& t : g.trazos)
        if (t.tipo == tipo) r << t;
    return r;
}

// The colour of a pixel as "#rrggbb".
inline QString pixel(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)).name(); }

// Number of pixels of one colour along a row.
inline int cuenta_en_fila(const QImage& img, int y, const QString& color) {
    int n = 0;
    for (int x = 0; x < img.width(); ++x) n += pixel(img, x, y) == color;
    return n;
}

// The report tests draw at a fixed moment so that "Generado el" is known.
class Reportes : public ::testing::Test {
protected:
    void SetUp() override { reloj::fijar(QDateTime(QDate(2026, 8, 30), QTime(12, 34, 56))); }
    void TearDown() override { reloj::soltar(); }
    reporte::Grabadora grabadora;
};
