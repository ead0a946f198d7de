/*
 * Plain value structs that carry the store's report figures to the caller, with money as double
 * and counts or quantities as qint64; numeric fields start at zero and the day starts empty, so a
 * result left unfilled reads as no activity, not as garbage.
 */
#pragma once
// Option and result types of the store's reports methods (declared in store/database.h).
#include <QString>

struct GananciaDia {
    QString dia{};
    double ingresos = 0.0;
    double costos = 0.0;
    double ganancia = 0.0;
    qint64 num_ventas = 0;
};

struct ResumenPeriodo {
    double ingresos = 0.0;
    double costos = 0.0;
    double ganancia_operativa = 0.0;
    double ganancia = 0.0;
    qint64 num_ventas = 0;
    double devoluciones_monto = 0.0;
    double faltantes_monto = 0.0;
    qint64 faltantes_num = 0;
};

struct ResumenMovimientosServicios {
    qint64 entradas_num = 0;
    qint64 entradas_cantidad = 0;
    qint64 salidas_num = 0;
    qint64 salidas_cantidad = 0;
    qint64 servicios_num = 0;
    double servicios_total = 0.0;
};

struct ResumenCajaServicios {
    double caja_entradas = 0.0;
    double caja_salidas = 0.0;
};

struct ValorInventario {
    double costo = 0.0;
    double venta = 0.0;
};
