#pragma once
// Option and result types of the store's returns methods (declared in store/database.h).
#include <QList>
#include <QString>

#include <optional>

struct RenglonDevolucion {
    std::optional<qint64> producto_id{};
    QString nombre_producto{};
    qint64 cantidad = 0;
    double precio_unitario = 0.0;
};

// What a return refunds: the items as handed in, each with the unit price refunded (line subtotal =
// cantidad x precio_unitario), and their sum, which leaves the drawer as cash.
struct ReembolsoDevolucion {
    QList<RenglonDevolucion> renglones{};
    double monto_total = 0.0;
};
