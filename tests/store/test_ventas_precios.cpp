// Pricing of one cart line: each candidate alone, ties between pairs, scopes, weekdays and windows.
#include "store/acceso_conexion.h"
#include "store/ventas_datos.h"

namespace {

// One row of the pricing table. Rows are filled by position, so the field order is part of every
// row: moving or inserting a field shifts the values after it. An empty etiqueta means the line
// must come back without any label, not that the label goes unchecked.
struct CasoPrecio {
    const char* nombre;
    QList<DatosPromo> promos;  // producto_id -1 stands for the line's product, -2 for another product
    bool con_producto = true;
    std::optional<QString> categoria;
    bool controlado = false;
    int cantidad = 1;
    double precio = 100;
    double cliente = 0;
    double esperado;
    std::optional<QString> etiqueta;
};

// The helpers below are free functions and cannot see the ids the fixture gets when it inserts its
// products, so they carry these two marks and the table's loop swaps them for real ids before
// storing the promotion.
const std::optional<qint64> ESTE = -1;
const std::optional<qint64> OTRO = -2;

// Builds a promotion tied to the line's product. It leaves here with the mark ESTE, so a test that
// stores it without the table's loop has to put the real product id in first.
DatosPromo pp(const char* tipo, std::optional<double> porcentaje = std::nullopt,
              std::optional<double> especial = std::nullopt) {
    DatosPromo p;
    p.tipo = QString::fromLatin1(tipo);
    p.producto_id = ESTE;
    p.porcentaje = porcentaje;
    p.precio_especial = especial;
    return p;
}

// A day promotion leaves producto_id empty and lets the scope decide which lines it covers. A row
// with scope PRODUCTO therefore needs con() to add the product.
DatosPromo dia(double porcentaje, const char* alcance = "TODOS") {
    DatosPromo p;
    p.tipo = QStringLiteral("PORCENTAJE_DIA");
    p.porcentaje = porcentaje;
    p.alcance = QString::fromLatin1(alcance);
    return p;
}

// The percentage stays empty for 2X1 and 3X2, where the number of pieces decides the price. The
// category is stored as written, which the rows on capitals and accents depend on.
DatosPromo categoria(const char* tipo, const QString& cat, std::optional<double> porcentaje = std::nullopt) {
    DatosPromo p;
    p.tipo = QString::fromLatin1(tipo);
    p.porcentaje = porcentaje;
    p.alcance = QStringLiteral("CATEGORIA");
    p.alcance_categoria = cat;
    return p;
}

// Takes the promotion by value and returns the changed copy, so a row can adjust a single field
// inside its own initialiser.
template <typename F>
DatosPromo con(DatosPromo p, F&& cambio) {
    cambio(p);
    return p;
}

const QString ALIMENTO = QStringLiteral("Alimento");
// Serves two columns of the table: a line with no category and a result with no label.
const std::optional<QString> NADA;

// Labels carry accents, as in "Promoción", so they are read as UTF-8; reading them as Latin-1
// would turn each accented letter into two characters and no label would match.
std::optional<QString> E(const char* t) { return QString::fromUtf8(t); }

}  // namespace

// Fixture with a fixed clock and two products: the one being priced, in category Alimento, and
// another that a promotion can point at to prove that it does not reach the first.
class Precios : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // The weekday and date-window rows are written for 2024-05-15. With the real clock
        // "empieza hoy" and "termina hoy" would stop being about today.
        reloj::fijar(miercoles());
        producto = insertar_producto(*db, {.categoria = ALIMENTO});
        otro = insertar_producto(*db, {.nombre = QStringLiteral("Otro")});
    }
    qint64 producto = 0;
    qint64 otro = 0;
};

// A special price replaces the list price as the base even when it is higher, and the other
// candidates are worked out from it: 120 with a 10% client gives 108, above the list price of 100.
// In the same way two pieces at a special 80 with 10% off for the day give 160 - 16 = 144, and
// with a category 2x1 only one is paid, 80.
TEST_F(Precios, TablaDeCandidatos) {
    const CasoPrecio casos[] = {
        // Every candidate alone.
        {"lista", {}, true, ALIMENTO, false, 3, 100, 0, 300, NADA},
        {"porcentaje producto", {pp("PORCENTAJE_PRODUCTO", 15)}, true, NADA, false, 2, 100, 0, 170, E("Promoción producto (15%)")},
        {"precio especial bajo", {pp("PRECIO_ESPECIAL", {}, 80)}, true, NADA, false, 2, 100, 0, 160, E("Precio especial")},
        {"precio especial alto", {pp("PRECIO_ESPECIAL", {}, 120)}, true, NADA, false, 2, 100, 0, 240, E("Precio especial")},
        {"especial alto y cliente", {pp("PRECIO_ESPECIAL", {}, 120)}, true, NADA, false, 1, 100, 10, 108, E("Descuento cliente (10%)")},
        {"especial base del dia", {pp("PRECIO_ESPECIAL", {}, 80), dia(10)}, true, NADA, false, 2, 100, 0, 144, E("Promoción del día (10%)")},
        {"especial base del 2x1 de categoria", {pp("PRECIO_ESPECIAL", {}, 80), categoria("2X1", ALIMENTO)}, true, ALIMENTO, false, 2, 100, 0, 80, E("Promoción 2x1")},
        {"dia todos", {dia(20)}, true, NADA, false, 1, 100, 0, 80, E("Promoción del día (20%)")},
        {"cliente", {}, true, NADA, false, 2, 100, 10, 180, E("Descuento cliente (10%)")},
        {"cliente fraccion", {}, true, NADA, false, 1, 100, 7.5, 92.5, E("Descuento cliente (7.5%)")},
        {"categoria porcentaje", {categoria("PORCENTAJE_DIA", ALIMENTO, 25)}, true, ALIMENTO, false, 1, 100, 0, 75, E("Promoción del día (25%)")},
        {"categoria 3x2", {categoria("3X2", ALIMENTO)}, true, ALIMENTO, false, 3, 100, 0, 200, E("Promoción 3x2")},
        // The lowest wins, never combined.
        {"gana el menor", {pp("PORCENTAJE_PRODUCTO", 10), dia(30)}, true, NADA, false, 1, 100, 20, 70, E("Promoción del día (30%)")},
        {"no se suman", {pp("PORCENTAJE_PRODUCTO", 20), dia(20)}, true, NADA, false, 1, 100, 20, 80, E("Promoción producto (20%)")},
        {"mejor entre del dia", {dia(10), dia(40), dia(25)}, true, NADA, false, 1, 100, 0, 60, E("Promoción del día (40%)")},
        // Ties keep the earlier candidate.
        {"lista = 2x1 de una pieza", {pp("2X1")}, true, NADA, false, 1, 100, 0, 100, NADA},
        {"lista = 2x1 de categoria de una pieza", {categoria("2X1", ALIMENTO)}, true, ALIMENTO, false, 1, 100, 0, 100, NADA},
        {"lista = cliente en precio 0", {}, true, NADA, false, 1, 0, 10, 0, NADA},
        {"especial = 2x1 de categoria", {pp("PRECIO_ESPECIAL", {}, 80), categoria("2X1", ALIMENTO)}, true, ALIMENTO, false, 1, 100, 0, 80, E("Precio especial")},
        {"producto = del dia", {pp("PORCENTAJE_PRODUCTO", 20), dia(20)}, true, NADA, false, 1, 100, 0, 80, E("Promoción producto (20%)")},
        {"producto = cliente", {pp("PORCENTAJE_PRODUCTO", 20)}, true, NADA, false, 1, 100, 20, 80, E("Promoción producto (20%)")},
        {"del dia = cliente", {dia(20)}, true, NADA, false, 1, 100, 20, 80, E("Promoción del día (20%)")},
        {"2x1 producto = del dia 50", {pp("2X1"), dia(50)}, true, NADA, false, 2, 100, 0, 100, E("Promoción 2x1")},
        {"del dia = del dia, el primero", {categoria("2X1", ALIMENTO), dia(50)}, true, ALIMENTO, false, 2, 100, 0, 100, E("Promoción 2x1")},
        {"del dia = del dia, al reves", {dia(50), categoria("2X1", ALIMENTO)}, true, ALIMENTO, false, 2, 100, 0, 100, E("Promoción del día (50%)")},
        // Scopes.
        {"controlados cubre", {dia(30, "CONTROLADOS")}, true, NADA, true, 1, 100, 0, 70, E("Promoción del día (30%)")},
        {"controlados no cubre", {dia(30, "CONTROLADOS")}, true, NADA, false, 1, 100, 0, 100, NADA},
        {"no controlados cubre", {dia(30, "NO_CONTROLADOS")}, true, NADA, false, 1, 100, 0, 70, E("Promoción del día (30%)")},
        {"no controlados no cubre", {dia(30, "NO_CONTROLADOS")}, true, NADA, true, 1, 100, 0, 100, NADA},
        {"categoria distinta en mayusculas", {categoria("PORCENTAJE_DIA", ALIMENTO, 25)}, true, E("alimento"), false, 1, 100, 0, 100, NADA},
        {"categoria con acento", {categoria("PORCENTAJE_DIA", QStringLiteral("Higiene"), 25)}, true, E("Higiéne"), false, 1, 100, 0, 100, NADA},
        {"linea sin categoria", {categoria("PORCENTAJE_DIA", ALIMENTO, 25)}, true, NADA, false, 1, 100, 0, 100, NADA},
        {"producto cubre", {con(dia(15, "PRODUCTO"), [](DatosPromo& p) { p.producto_id = ESTE; })}, true, NADA, false, 1, 100, 0, 85, E("Promoción del día (15%)")},
        {"producto de otro", {con(dia(15, "PRODUCTO"), [](DatosPromo& p) { p.producto_id = OTRO; })}, true, NADA, false, 1, 100, 0, 100, NADA},
        {"alcance vacio es todos", {dia(15, "")}, true, NADA, false, 1, 100, 0, 85, E("Promoción del día (15%)")},
        {"promo de otro producto", {con(pp("PORCENTAJE_PRODUCTO", 50), [](DatosPromo& p) { p.producto_id = OTRO; })}, true, NADA, false, 1, 100, 0, 100, NADA},
        // Lines without product take only the client's percentage.
        {"sin producto y cliente", {dia(50), categoria("2X1", ALIMENTO)}, false, ALIMENTO, false, 2, 100, 10, 180, E("Descuento cliente (10%)")},
        {"sin producto", {dia(50)}, false, NADA, false, 1, 100, 0, 100, NADA},
        // Weekdays (today is Wednesday, 2) and date windows.
        {"dias incluye hoy", {con(dia(20), [](DatosPromo& p) { p.dias_semana = QStringLiteral("0,2,4"); })}, true, NADA, false, 1, 100, 0, 80, E("Promoción del día (20%)")},
        {"dias sin hoy", {con(dia(20), [](DatosPromo& p) { p.dias_semana = QStringLiteral("1,3"); })}, true, NADA, false, 1, 100, 0, 100, NADA},
        {"dias vacio es diario", {con(dia(20), [](DatosPromo& p) { p.dias_semana = QString(""); })}, true, NADA, false, 1, 100, 0, 80, E("Promoción del día (20%)")},
        {"empieza manana", {con(dia(20), [](DatosPromo& p) { p.fecha_inicio = QStringLiteral("2024-05-16"); })}, true, NADA, false, 1, 100, 0, 100, NADA},
        {"empieza hoy", {con(dia(20), [](DatosPromo& p) { p.fecha_inicio = QStringLiteral("2024-05-15"); })}, true, NADA, false, 1, 100, 0, 80, E("Promoción del día (20%)")},
        {"termino ayer", {con(dia(20), [](DatosPromo& p) { p.fecha_fin = QStringLiteral("2024-05-14"); })}, true, NADA, false, 1, 100, 0, 100, NADA},
        {"termina hoy", {con(dia(20), [](DatosPromo& p) { p.fecha_fin = QStringLiteral("2024-05-15"); })}, true, NADA, false, 1, 100, 0, 80, E("Promoción del día (20%)")},
        {"inactiva", {con(dia(20), [](DatosPromo& p) { p.activo = 0; })}, true, NADA, false, 1, 100, 0, 100, NADA},
        {"producto de otro dia", {con(pp("PORCENTAJE_PRODUCTO", 20), [](DatosPromo& p) { p.dias_semana = QStringLiteral("5,6"); })}, true, NADA, false, 1, 100, 0, 100, NADA},
        // The first running product promotion is the product's; a stopped earlier one is passed over.
        {"primera que corre", {con(pp("PORCENTAJE_PRODUCTO", 50), [](DatosPromo& p) { p.dias_semana = QStringLiteral("6"); }), pp("PORCENTAJE_PRODUCTO", 10), pp("PORCENTAJE_PRODUCTO", 40)}, true, NADA, false, 1, 100, 0, 90, E("Promoción producto (10%)")},
    };
    for (const CasoPrecio& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each row must meet only its own promotions; one left from the row before could win as
        // the lower price and hide a failure.
        conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM promociones"));
        conexion_de(*db).commit();
        // A copy on purpose: the table is const, and the marks are replaced in the copy while the
        // row keeps them.
        for (DatosPromo p : c.promos) {
            // A promotion with an empty producto_id equals neither mark and is stored as it is,
            // which is how the day and category promotions stay free of a product.
            if (p.producto_id == ESTE) p.producto_id = producto;
            if (p.producto_id == OTRO) p.producto_id = otro;
            insertar_promo(*db, p);
        }
        // The category is still passed when the product is left out. That lets "sin producto y
        // cliente" show that a 2x1 on the line's own category does not apply without a product: 2
        // x 100 less 10% is 180, not 100.
        const auto r = db->calcular_subtotal_linea(c.con_producto ? std::optional<qint64>(producto) : std::nullopt,
                                                   c.categoria, c.cantidad, c.precio, c.cliente, c.controlado);
        EXPECT_DOUBLE_EQ(r.subtotal, c.esperado);
        EXPECT_EQ(r.etiqueta, c.etiqueta);
    }
}

// Whole groups earn the free piece and the rest pay in full: 2X1 charges q - q/2 pieces and 3X2
// charges q - q/3, in integer division. Seven pieces at 100 in 2X1 pay 4, so 400; seven at 50 in
// 3X2 pay 5, so 250.
TEST_F(Precios, DosPorUnoYTresPorDosDeUnoASiete) {
    struct {
        const char* tipo;
        double precio;
        double esperado[7];
    } casos[] = {{"2X1", 100, {100, 100, 200, 200, 300, 300, 400}}, {"3X2", 50, {50, 100, 100, 150, 200, 200, 250}}};
    for (const auto& c : casos) {
        // The same prices must come out whether the promotion hangs from the product or from its
        // category, since the two are separate candidates.
        for (const bool de_categoria : {false, true}) {
            conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM promociones"));
            conexion_de(*db).commit();
            DatosPromo p = de_categoria ? categoria(c.tipo, ALIMENTO) : pp(c.tipo);
            // pp() left the mark ESTE, and this test has no loop to replace it.
            if (!de_categoria) p.producto_id = producto;
            insertar_promo(*db, p);
            for (int q = 1; q <= 7; ++q) {
                SCOPED_TRACE(QStringLiteral("%1 x%2 categoria=%3").arg(QLatin1String(c.tipo)).arg(q).arg(de_categoria).toStdString());
                const auto r = db->calcular_subtotal_linea(producto, ALIMENTO, q, c.precio);
                EXPECT_DOUBLE_EQ(r.subtotal, c.esperado[q - 1]);
                // A label is expected only when the line really costs less than the list price.
                // One piece in 2X1, or one or two in 3X2, tie with the list price, and the tie
                // goes to the list price without a label.
                const bool rebaja = c.esperado[q - 1] < q * c.precio;
                EXPECT_EQ(r.etiqueta, rebaja ? std::optional<QString>(QString::fromLatin1(c.tipo) == QLatin1String("2X1")
                                                                          ? QStringLiteral("Promoción 2x1")
                                                                          : QStringLiteral("Promoción 3x2"))
                                             : std::nullopt);
            }
        }
    }
}

// Guards against promotions being remembered between calls: the price follows the table at once,
// 100, then 90 with 10% off, then 100 again after the row is deleted with plain SQL.
TEST_F(Precios, LaPromocionCuentaDesdeLaSiguienteLlamada) {
    EXPECT_DOUBLE_EQ(db->calcular_subtotal_linea(producto, NADA, 1, 100).subtotal, 100);
    const qint64 id = insertar_promo(*db, dia(10));
    EXPECT_DOUBLE_EQ(db->calcular_subtotal_linea(producto, NADA, 1, 100).subtotal, 90);
    conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM promociones WHERE id = ?"), {id});
    conexion_de(*db).commit();
    EXPECT_DOUBLE_EQ(db->calcular_subtotal_linea(producto, NADA, 1, 100).subtotal, 100);
}

// The calculation needs no open database, and this row holds just the type and the percentage.
// Three at 10 are 30, less 12% is 26.4, and the label is the given prefix followed by the
// percentage without decimals.
TEST_F(Precios, SubtotalDePromocionSinTienda) {
    Fila p({QStringLiteral("tipo"), QStringLiteral("porcentaje")}, {QStringLiteral("PORCENTAJE_DIA"), 12.0});
    const auto r = Database::_subtotal_de_promocion(p, 3, 10, QStringLiteral("Prefijo"));
    EXPECT_DOUBLE_EQ(r.subtotal, 26.4);
    EXPECT_EQ(r.etiqueta, QStringLiteral("Prefijo (12%)"));
}
