#pragma once
// Option and result types of the store's cash register methods (declared in store/database.h).
#include <QList>
#include <QString>

#include <optional>

namespace database {
// A shortfall no larger than this counts as an exact count.
constexpr double TOLERANCIA_DESCUADRE_CAJA = 0.005;
}  // namespace database

struct EfectivoTelefono {
    QString usuario{};
    QString nombre{};
    double total = 0.0;
};

// The cash cut; closing fills the last two fields.
struct CorteCaja {
    qint64 turno_id = 0;
    QString empleado_usuario{};
    QString fecha_apertura{};
    QString fecha_hasta{};
    double monto_apertura = 0.0;
    double ventas_efectivo = 0.0;
    double entradas_caja = 0.0;
    double salidas_caja = 0.0;
    double monto_esperado = 0.0;
    QList<EfectivoTelefono> efectivo_telefono{};
    std::optional<double> monto_contado{};
    std::optional<double> diferencia{};
};

struct SaldoMovimientosCaja {
    double entradas = 0.0;
    double salidas = 0.0;
    double saldo = 0.0;
};

struct ResumenFaltantesCaja {
    double faltantes_monto = 0.0;
    qint64 faltantes_num = 0;
};
