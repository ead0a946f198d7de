/*
 * Lists active products with alerts on whose stock is at or below minimum, lowest first.
 */
#include "store/database.h"
#include "store/reloj.h"
Filas Database::productos_stock_bajo() {
    return conn.consultar(QStringLiteral("SELECT * FROM productos WHERE activo = 1 AND alerta_stock = 1 AND stock <= stock_minimo ORDER BY stock, nombre"));
}
