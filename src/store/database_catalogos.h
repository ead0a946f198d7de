#pragma once
// Option and result types of the store's doctors, suppliers and services methods (declared in store/database.h).
#include "store/fila.h"

#include <QString>

#include <optional>

struct OpcionesAgregarProveedor {
    QString contacto{};
    QString telefono{};
    QString correo{};
    QString direccion{};
    QString notas{};
    bool es_ejemplo = false;
};

struct OpcionesEditarProveedor {
    QString contacto{};
    QString telefono{};
    QString correo{};
    QString direccion{};
    QString notas{};
};

// A supplier's purchases, newest first and cut at the limit; the count and sum cover all of them.
struct HistorialComprasProveedor {
    Filas compras{};
    qint64 num_compras = 0;
    double total_comprado = 0.0;
};

// No value counts as 0 for the three numbers.
struct OpcionesAgregarServicio {
    bool es_ejemplo = false;
    QString categoria{};
    std::optional<int> duracion_minutos{};
    std::optional<double> comision_porcentaje{};
    std::optional<double> costo_estimado{};
};

struct OpcionesEditarServicio {
    QString categoria{};
    std::optional<int> duracion_minutos{};
    std::optional<double> comision_porcentaje{};
    std::optional<double> costo_estimado{};
};

// Bounds compared as text with the sale's "%Y-%m-%d %H:%M:%S" time, each left out when not given.
struct PeriodoVentas {
    std::optional<QString> desde{};
    std::optional<QString> hasta{};
};
