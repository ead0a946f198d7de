// Random carts through the whole money road: lines with and without product, client discounts and
// promotions, cash and card sales, partial returns in random order. Whatever the draw, a sale's refunds
// never exceed its total (and a sale returned whole gives back exactly its total), every amount is whole
// cents, the drawer's expected cash never falls below the opening minus the manual exits, and every
// linked terminal charge equals its sale's total.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "store/caja_datos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace caja_datos;

namespace {

// Scales to cents and measures the distance to the nearest integer. The 1e-6 slack absorbs binary
// rounding, while half a cent still fails: 10.005 scales to about 1000.5, half a unit from either
// neighbour.
bool en_centavos(double monto) { return std::fabs(monto * 100.0 - std::round(monto * 100.0)) < 1e-6; }

class DineroAlAzar : public BdTemporal {
protected:
    // Shared by both draw helpers below, so one seed at the start of a round fixes the whole
    // sequence of draws. Adding or reordering a draw changes the rest of that round.
    std::mt19937 azar;
    // Both ends are included and a must not exceed b, so callers that index a list pass size() - 1
    // and need the list to be non-empty.
    int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar); }
    // Draws an integer number of cents and divides last, so the input amounts are whole cents by
    // construction: pesos(5, 500) draws from 500 to 50000, and 1234 becomes 12.34.
    double pesos(int desde, int hasta) { return entre(desde * 100, hasta * 100) / 100.0; }
};

struct LineaVendida {
    ClaveDevolucion clave;
    std::optional<qint64> producto_id;
    QString nombre;
    double precio;
    // Starts at the units sold and goes down as soon as a return is drawn, so a later draw cannot
    // ask for the same units again.
    qint64 pendientes;
};

TEST_F(DineroAlAzar, NingunaVentaDevuelveMasDeLoQueCobroYLaCajaNoQuedaDebajoDeSuApertura) {
    for (const unsigned semilla : {1u, 7u, 42u, 2024u, 31337u}) {
        SCOPED_TRACE(testing::Message() << "semilla " << semilla);
        azar.seed(semilla);
        fijar(QStringLiteral("2024-06-03 08:00:00"));  // a Monday
        const double apertura = pesos(0, 1500);
        const qint64 turno = db->abrir_turno(QStringLiteral("ana"), apertura);
        // Added up by the test itself, so the floor for the expected cash does not depend on the
        // store's own sums.
        double salidas_a_mano = 0;

        QList<qint64> productos;
        for (int i = 0; i < 6; ++i) {
            // The stock cannot run out: 25 sales of at most 5 lines and 6 units take at most 750.
            // Products 0 and 3 do not control stock, the other four do.
            const qint64 p = producto(*db, {.nombre = QStringLiteral("P%1-%2").arg(semilla).arg(i), .stock = 100000,
                                            .costo = 1, .precio = pesos(5, 500), .controla_stock = i % 3 != 0});
            // Over six products this leaves 0 and 4 without a promotion, gives 1 and 5 the 2X1, 2
            // the 3X2 and 3 a percentage.
            switch (i % 4) {
            case 1: db->agregar_promocion_producto(p, QStringLiteral("2X1")); break;
            case 2: db->agregar_promocion_producto(p, QStringLiteral("3X2")); break;
            case 3: db->agregar_promocion_producto(p, QStringLiteral("PORCENTAJE_PRODUCTO"), {.porcentaje = Database::PORCENTAJES_DESCUENTO[entre(0, 7)]}); break;
            default: break;
            }
            productos << p;
        }
        const QList<std::pair<QString, double>> servicios = {
            {QStringLiteral("Consulta"), 350.0}, {QStringLiteral("Radiografía"), 1100.5}, {QStringLiteral("Baño"), 149.99}};
        // The fractional discounts force rounding: 33.3 % off 149.99 is 100.04333, which has to
        // end as whole cents.
        const QList<double> descuentos = {0, 7.5, 10, 15, 33.3};

        QList<qint64> en_efectivo;
        for (int v = 0; v < 25; ++v) {
            Carrito carrito;
            for (int n = entre(1, 5); n > 0; --n) {
                if (entre(0, 3) == 0) {
                    const auto& [nombre, precio] = servicios[entre(0, servicios.size() - 1)];
                    carrito.append({.nombre = nombre, .cantidad = entre(1, 3), .precio_unitario = precio});
                } else {
                    // The same product may be drawn twice in a cart, with different quantities.
                    // Such lines share a key and are merged again before the returns.
                    const qint64 p = productos[entre(0, productos.size() - 1)];
                    const Fila f = *db->obtener_producto(p);
                    carrito.append({.producto_id = p, .nombre = f.texto(QStringLiteral("nombre")), .cantidad = entre(1, 6),
                                    .precio_unitario = f.real(QStringLiteral("precio_venta")), .costo_unitario = 1});
                }
            }
            const double descuento = descuentos[entre(0, descuentos.size() - 1)];
            if (entre(0, 2) == 0) {
                // Card, with the charge the checkout would have sent: the total it shows.
                double suma = 0;
                for (const Renglon& r : carrito)
                    suma += db->calcular_subtotal_linea(r.producto_id, r.categoria, r.cantidad, r.precio_unitario, descuento)
                                .subtotal;
                // The charge is recorded first because the sale takes its id as an option. Its
                // amount is rounded once, after adding the line subtotals.
                const qint64 cobro = db->registrar_cobro_terminal(QStringLiteral("aprobado"), QStringLiteral("mercadopago"),
                                                                  database::redondear_moneda(suma));
                db->registrar_venta(carrito, QStringLiteral("Tarjeta"), QStringLiteral("Cliente Mostrador"), std::nullopt,
                                    {.descuento_porcentaje = descuento, .cobro_terminal_id = cobro});
            } else {
                // Cash sales alone are kept for returns, so the card totals compared with their
                // charges at the end belong to sales this test never refunds.
                en_efectivo << db->registrar_venta(carrito, QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"),
                                                   std::nullopt, {.descuento_porcentaje = descuento});
            }
            if (entre(0, 4) == 0) {
                const double gasto = pesos(1, 80);
                db->registrar_movimiento_caja(QStringLiteral("SALIDA"), gasto, QStringLiteral("Gasto"));
                salidas_a_mano += gasto;
            }
        }

        // What each cash sale still has to give back, per line as the returns dialog groups them.
        QMap<qint64, QList<LineaVendida>> por_devolver;
        for (const qint64 id : en_efectivo) {
            QList<LineaVendida>& lineas = por_devolver[id];
            for (const Fila& d : db->obtener_venta(id).detalle) {
                const auto pid = d.entero_opt(QStringLiteral("producto_id"));
                const ClaveDevolucion clave = clave_devolucion(pid, d.texto(QStringLiteral("nombre_producto")));
                auto it = std::find_if(lineas.begin(), lineas.end(), [&](const LineaVendida& l) { return l.clave == clave; });
                // Rows with an equal key become one group: rows of 2 and 5 units leave 7 pending,
                // at the price of the first row.
                if (it == lineas.end())
                    lineas.append({clave, pid, d.texto(QStringLiteral("nombre_producto")), d.real(QStringLiteral("precio_unitario")),
                                   d.entero(QStringLiteral("cantidad"))});
                else
                    it->pendientes += d.entero(QStringLiteral("cantidad"));
            }
        }
        QList<qint64> ventas = en_efectivo;
        // The step limit ends the round even with units still pending, so some sales may stay
        // partly returned.
        for (int paso = 0; paso < 120 && !ventas.isEmpty(); ++paso) {
            const qint64 venta = ventas[entre(0, ventas.size() - 1)];
            QList<LineaVendida>& lineas = por_devolver[venta];
            QList<RenglonDevolucion> items;
            // The candidates are rebuilt on each pass, so the same line can be drawn twice in one
            // return. The two quantities still fit, because the first was already subtracted.
            for (int n = entre(1, 2); n > 0; --n) {
                QList<int> con_algo;
                for (int i = 0; i < lineas.size(); ++i)
                    if (lineas[i].pendientes > 0) con_algo << i;
                if (con_algo.isEmpty()) break;
                LineaVendida& l = lineas[con_algo[entre(0, con_algo.size() - 1)]];
                const qint64 q = entre(1, static_cast<int>(l.pendientes));
                l.pendientes -= q;
                items.append({l.producto_id, l.nombre, q, l.precio});
            }
            if (items.isEmpty()) {
                ventas.removeAll(venta);
                continue;
            }
            // The preview has to be asked before registering, since the return changes what the
            // sale has left to give back.
            const double vista = db->vista_previa_devolucion(venta, items).monto_total;
            const qint64 id = db->registrar_devolucion(venta, items, QStringLiteral("Al azar"));
            const double monto = db->obtener_devolucion(id)->real(QStringLiteral("monto_total"));
            EXPECT_DOUBLE_EQ(vista, monto);
            EXPECT_TRUE(en_centavos(monto)) << monto;

            const double total = db->obtener_venta(venta).venta->real(QStringLiteral("total"));
            const double devuelto =
                conexion_de(*db)
                    .escalar(QStringLiteral("SELECT SUM(monto_total) FROM devoluciones WHERE venta_id = ?"), {venta})
                    .toDouble();
            // Adding several doubles may end a hair above the total; 1e-9 allows for that but not
            // for a cent.
            EXPECT_LE(devuelto, total + 1e-9) << "venta " << venta;
            const bool entera =
                std::all_of(lineas.cbegin(), lineas.cend(), [](const LineaVendida& l) { return l.pendientes == 0; });
            // Catches rounding lost between partial returns: three units sold for 100.00 and
            // refunded at 33.33 each would give back 99.99 and fail here.
            if (entera) {
                EXPECT_NEAR(devuelto, total, 1e-9) << "venta " << venta;
                ventas.removeAll(venta);
            }
            // Checked after each return rather than once at the end, so a dip that a later step
            // would hide still fails.
            const CorteCaja corte = db->calcular_corte_caja(turno);
            EXPECT_GE(corte.monto_esperado, apertura - salidas_a_mano - 1e-9);
            EXPECT_TRUE(en_centavos(corte.monto_esperado)) << corte.monto_esperado;
        }

        for (const Fila& m : conexion_de(*db).consultar(QStringLiteral("SELECT monto FROM movimientos_caja")))
            EXPECT_TRUE(en_centavos(m.real(QStringLiteral("monto"))));
        // The join drops charges without a sale, so those are counted apart below.
        const Filas cobros = conexion_de(*db).consultar(
            QStringLiteral("SELECT c.monto, v.total FROM cobros_terminal c JOIN ventas v ON v.id = c.venta_id"));
        // Without this, a round with no card sales would pass the loop below without comparing
        // anything.
        EXPECT_FALSE(cobros.isEmpty());
        for (const Fila& c : cobros) EXPECT_NEAR(c.real(QStringLiteral("monto")), c.real(QStringLiteral("total")), 0.005);
        EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM cobros_terminal WHERE venta_id IS NULL")).toInt(), 0);

        db->cerrar_turno(turno, 0.0, QString());
        // Child rows go before the rows they refer to, or the foreign keys would refuse the
        // delete. Products stay, which is why their names carry the seed.
        conexion_de(*db).ejecutar_script(QStringLiteral(
            "DELETE FROM devolucion_detalle; DELETE FROM devoluciones; DELETE FROM cobros_terminal; DELETE FROM venta_detalle; "
            "DELETE FROM ventas; DELETE FROM movimientos_caja; DELETE FROM promociones;"));
        fijar(QStringLiteral("2024-06-03 23:00:00"));
    }
}

}  // namespace
