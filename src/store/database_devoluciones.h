#pragma once
// Option and result types of the store's returns methods (declared in store/database.h).
#include <QList>
#include <QString>

#include <optional>
#include <utility>

struct RenglonDevolucion {
    std::optional<qint64> producto_id{};
    QString nombre_producto{};
    qint64 cantidad = 0;
    double precio_unitario = 0.0;
    // What the line refunds, to the cent: cantidad x precio_unitario, except on the line that takes
    // the sale's rounding (the refunds of a sale add up to its total, never more). Set by the store.
    double subtotal = 0.0;
};

// Which sold lines a returned line counts against: a product by its id (the name empty); a line
// without product (consultation, service, stay) by its name, so each is capped by its own price.
using ClaveDevolucion = std::pair<std::optional<qint64>, QString>;
inline ClaveDevolucion clave_devolucion(const std::optional<qint64>& producto_id, const QString& nombre) {
    return {producto_id, producto_id ? QString() : nombre};
}

// What a return refunds: the items as handed in, each with the unit price and the amount refunded,
// and their sum, which leaves the drawer as cash.
struct ReembolsoDevolucion {
    QList<RenglonDevolucion> renglones{};
    double monto_total = 0.0;
};
