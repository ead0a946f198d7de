#pragma once
// Result type of the store's `devuelto_de_venta` (declared in store/database.h).
#include <QtGlobal>

// Units of one product returned from a sale and what was refunded for them.
struct DevueltoDeVenta {
    qint64 cantidad = 0;
    double reembolso = 0.0;
};
