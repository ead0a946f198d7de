// Report figures on a small data set computed by hand.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "store/caja_datos.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace caja_datos;

namespace {

// Hand-sized data shared by the report tests. May holds two sales: 1450 charged at a cost of 700.
// June adds one of 50 at 30, so the whole history is 1500 at 730. Changing any figure here means
// reworking the totals expected below.
class Reportes : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // The sales added below leave stock alone: 21 croquetas are sold, yet the inventory test
        // still values 10.
        croquetas = producto(*db, {.nombre = QStringLiteral("Croquetas"), .stock = 10, .costo = 30.0, .precio = 50.0});
        // The lower-case name is needed: compared by character code it would sort after
        // "Croquetas", so it reveals whether ordering ignores case.
        collar = producto(*db, {.nombre = QStringLiteral("collar"), .stock = 2, .costo = 100.0, .precio = 150.0});
        producto(*db, {.nombre = QStringLiteral("Arena"), .stock = 4, .costo = 5.0, .precio = 9.0});
        // Inactive and with plenty of stock: counted by mistake, it would add 100 to both
        // inventory totals.
        producto(*db, {.nombre = QStringLiteral("Baja"), .stock = 100, .costo = 1.0, .precio = 1.0, .activo = false});
        // May 2: 1000 charged at a cost of 600 (20 croquetas at 50, costing 30 each).
        v1 = venta(*db, {.fecha = QStringLiteral("2024-05-02 10:00:00"),
                         .lineas = {{croquetas, QStringLiteral("Croquetas"), 20, 50.0, 30.0}}});
        // May 4: a consultation and a collar; 450 charged, cost 100.
        venta(*db, {.fecha = QStringLiteral("2024-05-04 23:59:59"),
                    .lineas = {{std::nullopt, QStringLiteral("Consulta"), 1, 300.0, 0.0},
                               {collar, QStringLiteral("collar"), 1, 150.0, 100.0}}});
        // June 1: outside May.
        venta(*db, {.fecha = QStringLiteral("2024-06-01 00:00:00"),
                    .lineas = {{croquetas, QStringLiteral("Croquetas"), 1, 50.0, 30.0}}});
    }
    // Ids that the tests need again: the two products for returns and movements, and the May 2
    // sale as the target of returns.
    qint64 croquetas = 0, collar = 0, v1 = 0;
};

// The report gives one row per calendar day between the limits, with zeros on days without sales.
TEST_F(Reportes, GananciaPorDiaRellenaHuecos) {
    // One call and its expected rows: dias and ganancias run in parallel, one entry per day, and
    // que labels failures.
    struct Caso {
        const char* que;
        std::optional<QString> inicio, fin;
        QStringList dias;
        QList<double> ganancias;
    };
    // Limits in the wrong order, or one that is not a date, give an empty list and no error. With
    // only an end date the range begins on the day of the first sale, May 2. The sale at 23:59:59
    // counts on May 4, so the end day is included in full.
    const QList<Caso> casos = {
        {"del 1 al 5", QStringLiteral("2024-05-01"), QStringLiteral("2024-05-05"),
         {"2024-05-01", "2024-05-02", "2024-05-03", "2024-05-04", "2024-05-05"}, {0, 400, 0, 350, 0}},
        {"inicio con hora cuenta el día entero", QStringLiteral("2024-05-04 23:00:00"), QStringLiteral("2024-05-04"),
         {"2024-05-04"}, {350}},
        {"sin límites, de la primera venta a la última", std::nullopt, std::nullopt, {}, {}},
        {"inicio después del fin", QStringLiteral("2024-05-05"), QStringLiteral("2024-05-01"), {}, {}},
        {"límite que no es fecha", QStringLiteral("2024-05-01"), QStringLiteral("mañana"), {}, {}},
        {"sólo fin", std::nullopt, QStringLiteral("2024-05-03"), {"2024-05-02", "2024-05-03"}, {400, 0}},
    };
    for (const Caso& c : casos) {
        const QList<GananciaDia> r = db->ganancia_por_dia(c.inicio, c.fin);
        // The case without limits is picked out by its label, as its 31 rows are not spelled out
        // in the table. Rename the label and it would fall through to the general check, which
        // would expect no rows.
        if (QByteArray(c.que).startsWith("sin límites")) {
            ASSERT_EQ(r.size(), 31) << c.que;  // May 2 to June 1, gaps included
            EXPECT_EQ(r.first().dia, QStringLiteral("2024-05-02"));
            EXPECT_EQ(r.last().dia, QStringLiteral("2024-06-01"));
            EXPECT_DOUBLE_EQ(r.last().ingresos, 50.0);
            // Index 1 is May 3, a day filled in without a sale.
            EXPECT_EQ(r.at(1).num_ventas, 0);
            continue;
        }
        // Stops the test on a size mismatch, because the loop below uses one index for three
        // lists.
        ASSERT_EQ(r.size(), c.dias.size()) << c.que;
        for (int i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r.at(i).dia, c.dias.at(i)) << c.que;
            EXPECT_DOUBLE_EQ(r.at(i).ganancia, c.ganancias.at(i)) << c.que;
            EXPECT_DOUBLE_EQ(r.at(i).ingresos - r.at(i).costos, r.at(i).ganancia) << c.que;
        }
    }
    // Index 3 is May 4: 300 for the consultation plus 150 for the collar, less the collar's cost
    // of 100, gives the 350 expected above.
    const QList<GananciaDia> mayo = db->ganancia_por_dia(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-05"));
    EXPECT_DOUBLE_EQ(mayo.at(3).ingresos, 450.0);
    EXPECT_DOUBLE_EQ(mayo.at(3).costos, 100.0);
    EXPECT_EQ(mayo.at(3).num_ventas, 1);
}

TEST_F(Reportes, GananciaPorDiaSinVentasNiLimites) {
    // Lines go before the sales they belong to, so no line is ever left pointing to a missing
    // sale.
    conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM venta_detalle"));
    conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM ventas"));
    conexion_de(*db).commit();
    // Without limits the range comes from the first and last sale; with no sales there is no
    // range. Given both limits, the days are listed anyway.
    EXPECT_TRUE(db->ganancia_por_dia().isEmpty());
    EXPECT_EQ(db->ganancia_por_dia(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-02")).size(), 2);
}

// Returns reduce both income and cost, and cash shortages then reduce the operating profit to the
// final one.
TEST_F(Reportes, ResumenPeriodoRestaDevolucionesYFaltantes) {
    // A return made in May of 2 croquetas refunded at 50 each (cost 30 each), and one made in June.
    fijar(QStringLiteral("2024-05-03 12:00:00"));
    db->registrar_devolucion(v1, {{croquetas, QStringLiteral("Croquetas"), 2, 50.0}}, QStringLiteral("Caducas"));
    fijar(QStringLiteral("2024-06-02 12:00:00"));
    // This returns goods from the May 2 sale, but it counts in June: a return belongs to the
    // period in which it was made.
    db->registrar_devolucion(v1, {{croquetas, QStringLiteral("Croquetas"), 1, 50.0}}, QStringLiteral("Caducas"));
    // A shift closed 20 short in May, and one 100 over.
    for (const auto& [abre, cierra, contado] : {std::tuple{"2024-05-04 08:00:00", "2024-05-04 20:00:00", 80.0},
                                                std::tuple{"2024-05-05 08:00:00", "2024-05-05 20:00:00", 200.0}}) {
        fijar(QString::fromLatin1(abre));
        // Both shifts open with 100. The first is counted at 80, which is 20 short, and the second
        // at 200, which is 100 over.
        const qint64 t = db->abrir_turno(QStringLiteral("ana"), 100.0);
        fijar(QString::fromLatin1(cierra));
        // Opening 100 and no cash movements in the window: the difference is contado - 100 (less May 4's sale,
        // 450 in cash at 23:59:59, which lies after the 20:00 closing).
        db->cerrar_turno(t, contado);
    }
    const ResumenPeriodo r = db->resumen_periodo(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"));
    EXPECT_EQ(r.num_ventas, 2);
    EXPECT_DOUBLE_EQ(r.devoluciones_monto, 100.0);
    EXPECT_DOUBLE_EQ(r.ingresos, 1450.0 - 100.0);
    // The two returned units take back their cost of 30 each: 700 - 60 = 640. With income of 1350
    // that leaves 710.
    EXPECT_DOUBLE_EQ(r.costos, 700.0 - 60.0);
    EXPECT_DOUBLE_EQ(r.ganancia_operativa, 710.0);
    // Only the short shift counts. Were the surplus of 100 set against it, no shortage would be
    // left.
    EXPECT_DOUBLE_EQ(r.faltantes_monto, 20.0);
    EXPECT_EQ(r.faltantes_num, 1);
    // 710 less the shortage of 20.
    EXPECT_DOUBLE_EQ(r.ganancia, 690.0);

    // The Part's own example: only May 2's sale (1000 at 600) and the May return.
    const ResumenPeriodo dia = db->resumen_periodo(QStringLiteral("2024-05-02"), QStringLiteral("2024-05-03"));
    EXPECT_DOUBLE_EQ(dia.ingresos, 900.0);
    EXPECT_DOUBLE_EQ(dia.costos, 540.0);
    EXPECT_DOUBLE_EQ(dia.ganancia_operativa, 360.0);

    // With no limits the June sale and the June return come in: three units returned in all, worth
    // 150 at a cost of 90.
    const ResumenPeriodo todo = db->resumen_periodo();
    EXPECT_EQ(todo.num_ventas, 3);
    EXPECT_DOUBLE_EQ(todo.devoluciones_monto, 150.0);
    EXPECT_DOUBLE_EQ(todo.costos, 730.0 - 90.0);
}

// Returned cost is an average over the sale's lines of the same product; lines without a product
// share one average between them.
TEST_F(Reportes, CostoDevueltoDeLineasSinProductoYVariasLineas) {
    // A sale with two lines of one product at different costs and a pool of two lines without product.
    const qint64 v = venta(*db, {.fecha = QStringLiteral("2024-07-01 10:00:00"),
                                 .lineas = {{croquetas, QStringLiteral("Croquetas"), 1, 50.0, 20.0},
                                            {croquetas, QStringLiteral("Croquetas"), 1, 50.0, 40.0},
                                            {std::nullopt, QStringLiteral("Baño"), 1, 100.0, 10.0},
                                            {std::nullopt, QStringLiteral("Corte"), 1, 100.0, 30.0}}});
    fijar(QStringLiteral("2024-07-01 11:00:00"));
    // Baño itself cost 10, but it is credited at 20, the mean of 10 and 30 in the pool. The
    // croquetas get 30, the mean of 20 and 40.
    db->registrar_devolucion(v, {{croquetas, QStringLiteral("Croquetas"), 1, 50.0},
                                 {std::nullopt, QStringLiteral("Baño"), 1, 100.0}},
                             QStringLiteral("x"));
    const ResumenPeriodo r = db->resumen_periodo(QStringLiteral("2024-07-01"), QStringLiteral("2024-07-01"));
    EXPECT_DOUBLE_EQ(r.devoluciones_monto, 150.0);
    EXPECT_DOUBLE_EQ(r.ingresos, 300.0 - 150.0);
    // Average unit cost: 30 for the croquetas, 20 for the pool.
    EXPECT_DOUBLE_EQ(r.costos, 100.0 - 50.0);
}

// Movements are summed by direction inside the period; the June ones, 9 units and 1.0 in cash,
// must stay out.
TEST_F(Reportes, MovimientosServiciosYCaja) {
    fijar(QStringLiteral("2024-05-03 09:00:00"));
    db->registrar_movimiento_inventario(croquetas, QStringLiteral("ENTRADA"), 5, QString());
    db->registrar_movimiento_inventario(croquetas, QStringLiteral("ENTRADA"), 3, QString());
    db->registrar_movimiento_inventario(croquetas, QStringLiteral("SALIDA"), 2, QString());
    db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 70.0, QString());
    db->registrar_movimiento_caja(QStringLiteral("SALIDA"), 25.0, QString());
    fijar(QStringLiteral("2024-06-03 09:00:00"));
    db->registrar_movimiento_inventario(croquetas, QStringLiteral("ENTRADA"), 9, QString());
    db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 1.0, QString());

    const ResumenMovimientosServicios m =
        db->resumen_movimientos_servicios_periodo(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"));
    // Number and quantity are separate figures: two entries of 5 and 3 make 8 units.
    EXPECT_EQ(m.entradas_num, 2);
    EXPECT_EQ(m.entradas_cantidad, 8);
    EXPECT_EQ(m.salidas_num, 1);
    EXPECT_EQ(m.salidas_cantidad, 2);
    // A service is a sale line without a product: here the consultation of May 4.
    EXPECT_EQ(m.servicios_num, 1);
    EXPECT_DOUBLE_EQ(m.servicios_total, 300.0);
    // A period with no activity gives zeros, not an error.
    const ResumenMovimientosServicios vacio =
        db->resumen_movimientos_servicios_periodo(QStringLiteral("2023-01-01"), QStringLiteral("2023-01-31"));
    EXPECT_EQ(vacio.entradas_num + vacio.salidas_num + vacio.servicios_num, 0);
    EXPECT_DOUBLE_EQ(vacio.servicios_total, 0.0);

    const ResumenCajaServicios c = db->resumen_caja_servicios_periodo(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"));
    // Only the movements recorded by hand count: the May sales brought in 1450 and none of it
    // shows here.
    EXPECT_DOUBLE_EQ(c.caja_entradas, 70.0);
    EXPECT_DOUBLE_EQ(c.caja_salidas, 25.0);
}

// Best sellers are built from sale lines, so the consultation appears; worst sellers start from
// the active products, so one that never sold appears with zero.
TEST_F(Reportes, MasYMenosVendidosEInventario) {
    const Filas mas = db->productos_mas_vendidos(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"));
    ASSERT_EQ(mas.size(), 3);
    EXPECT_EQ(mas.at(0).texto(QStringLiteral("nombre_producto")), QStringLiteral("Croquetas"));
    EXPECT_EQ(mas.at(0).entero(QStringLiteral("cantidad_total")), 20);
    EXPECT_DOUBLE_EQ(mas.at(0).real(QStringLiteral("total_vendido")), 1000.0);
    // The collar and the consultation tie at one unit. The collar comes first by name ignoring
    // case, although the consultation brought in more money.
    EXPECT_EQ(mas.at(1).texto(QStringLiteral("nombre_producto")), QStringLiteral("collar"));
    EXPECT_EQ(mas.at(2).texto(QStringLiteral("nombre_producto")), QStringLiteral("Consulta"));
    EXPECT_EQ(db->productos_mas_vendidos(std::nullopt, std::nullopt, 1).size(), 1);
    // 20 units in May and 1 in June.
    EXPECT_EQ(db->productos_mas_vendidos().at(0).entero(QStringLiteral("cantidad_total")), 21);

    const Filas menos = db->productos_menos_vendidos(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"));
    ASSERT_EQ(menos.size(), 3);  // the inactive product never shows, nor the consultation
    EXPECT_EQ(menos.at(0).texto(QStringLiteral("nombre_producto")), QStringLiteral("Arena"));
    EXPECT_EQ(menos.at(0).entero(QStringLiteral("cantidad_total")), 0);
    EXPECT_DOUBLE_EQ(menos.at(0).real(QStringLiteral("total_vendido")), 0.0);
    EXPECT_EQ(menos.at(1).texto(QStringLiteral("nombre_producto")), QStringLiteral("collar"));
    EXPECT_EQ(menos.at(2).entero(QStringLiteral("cantidad_total")), 20);
    EXPECT_EQ(db->productos_menos_vendidos(std::nullopt, std::nullopt, 2).size(), 2);
    // Ties on units go by name without regard to case.
    const Filas junio = db->productos_menos_vendidos(QStringLiteral("2024-06-02"), QStringLiteral("2024-06-30"));
    // No sales fall in this range, so all three products tie at zero and the order is by name
    // alone.
    EXPECT_EQ(junio.at(0).texto(QStringLiteral("nombre_producto")), QStringLiteral("Arena"));
    EXPECT_EQ(junio.at(1).texto(QStringLiteral("nombre_producto")), QStringLiteral("collar"));
    EXPECT_EQ(junio.at(2).texto(QStringLiteral("nombre_producto")), QStringLiteral("Croquetas"));

    const ValorInventario v = db->valor_inventario();
    // Stock times unit cost gives 300 + 200 + 20 = 520; at sale prices it is 500 + 300 + 36 = 836.
    EXPECT_DOUBLE_EQ(v.costo, 10 * 30.0 + 2 * 100.0 + 4 * 5.0);
    EXPECT_DOUBLE_EQ(v.venta, 10 * 50.0 + 2 * 150.0 + 4 * 9.0);
}

// The whole history groups every line of a product, across sales, the same as a period covering it all.
TEST_F(Reportes, MenosVendidosDeTodoElHistorialSumaCadaProducto) {
    // Both ranges cover every sale and must give the same text. The limit of 100 is far above the
    // three products, so nothing is cut off.
    for (const auto& [desde, hasta] : {std::pair<std::optional<QString>, std::optional<QString>>{std::nullopt, std::nullopt},
                                       {QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31")}}) {
        const Filas menos = db->productos_menos_vendidos(desde, hasta, 100);
        QStringList vistos;
        for (const Fila& f : menos)
            vistos << QStringLiteral("%1 %2 %3")
                          .arg(f.texto(QStringLiteral("nombre_producto")))
                          .arg(f.entero(QStringLiteral("cantidad_total")))
                          .arg(f.real(QStringLiteral("total_vendido")));
        // Croquetas joins two sales in one row: 20 + 1 units and 1000 + 50 charged. A row per sale
        // would list it twice.
        EXPECT_EQ(vistos.join(" | "), "Arena 0 0 | collar 1 150 | Croquetas 21 1050") << desde.value_or("-").toStdString();
    }
}

// A date with or without a time gives the same ten characters; a null or absent text gives no
// value.
TEST(SoloFecha, PrimerosDiezCaracteres) {
    EXPECT_EQ(Database::_solo_fecha(QStringLiteral("2024-05-04 10:11:12")), QStringLiteral("2024-05-04"));
    EXPECT_EQ(Database::_solo_fecha(QStringLiteral("2024-05-04")), QStringLiteral("2024-05-04"));
    EXPECT_FALSE(Database::_solo_fecha(QString()));
    EXPECT_FALSE(Database::_solo_fecha(std::nullopt));
}

}  // namespace
