#pragma once
// A stored sale as obtener_venta gives it, built in memory, with the fields a case changes.
#include "store/fila.h"

#include <QVariant>

#include <initializer_list>
#include <utility>

namespace prueba {

// The sample sale of the settings preview; `cambios` replace or add fields, a null QVariant keeps
// the column but empties it, and `quitar` drops a column altogether.
inline Fila venta(std::initializer_list<std::pair<QString, QVariant>> cambios = {}, const QString& quitar = {}) {
    QStringList columnas{"id", "fecha", "cliente", "total", "metodo_pago", "recibido", "cambio", "empleado_usuario"};
    QVariantList valores{1, "2026-08-30 12:34:56", "Cliente Mostrador", 690.0, "Efectivo", 700.0, 10.0, "mostrador"};
    for (const auto& [columna, valor] : cambios) {
        const auto i = columnas.indexOf(columna);
        if (i >= 0) valores[i] = valor;
        else {
            columnas << columna;
            valores << valor;
        }
    }
    if (const auto i = columnas.indexOf(quitar); i >= 0) {
        columnas.removeAt(i);
        valores.removeAt(i);
    }
    return Fila(columnas, valores);
}

inline Fila linea(const QString& nombre, qint64 cantidad, double precio, double subtotal) {
    return Fila({"nombre_producto", "cantidad", "precio_unitario", "subtotal"}, {nombre, cantidad, precio, subtotal});
}

inline Filas lineas_de_muestra() {
    return {linea("Croqueta adulto 10kg", 1, 480.0, 480.0), linea("Consulta general", 1, 210.0, 210.0)};
}

}  // namespace prueba
