#pragma once
// Option and result types of the store's maintenance methods (declared in store/database.h).
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

struct StockRestaurado {
    QString producto{};
    QString codigo{};
    qint64 antes = 0;
    qint64 despues = 0;
};

struct ResultadoBorrarHistorial {
    // Table name -> rows before the purge, in the order of TABLAS_HISTORIAL.
    QList<QPair<QString, qint64>> conteo{};
    qint64 borradas = 0;
    QList<StockRestaurado> stock_restaurado{};
    qint64 controlados_conservados = 0;
    QString detalle{};
};

struct OpcionesBorrarHistorial {
    bool restaurar_stock = true;
    std::optional<QString> empleado_usuario{};
};
