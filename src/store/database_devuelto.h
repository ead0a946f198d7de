#pragma once
// Result type of the store's `devuelto_de_venta` (declared in store/database.h).
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

// A product, or for lines without product the name they were sold under.
using ClaveDevuelto = std::pair<std::optional<qint64>, QString>;

// Units of one product returned from a sale and what was refunded for them.
struct DevueltoDeVenta {
    qint64 cantidad = 0;
    double reembolso = 0.0;
};
