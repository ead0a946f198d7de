// Promotions: weekday texts, the running rule, creation with its refusals and audit, expiry, deletion.
#include "store/acceso_conexion.h"
#include "store/ventas_datos.h"
#include "comun/mensajes.h"
#include "comun/auditoria_prueba.h"

namespace {

// keys() and values() of a map follow the same order, so each name lines up with its value. It
// lets the running rule be tested on a database row as well as on a map.
Fila promo_de(const QVariantMap& m) { return Fila(m.keys(), m.values()); }

// The highest id is the newest entry, so this must be called right after the action whose text is
// being checked.
QString ultimo_detalle(Database& db) {
    return conexion_de(db).escalar(QStringLiteral("SELECT detalle FROM auditoria ORDER BY id DESC LIMIT 1")).toString();
}

// Shared by the product and the weekday promotions, which accept the same percentages and refuse
// others, such as 35, with this text.
const QString PORCENTAJES = QStringLiteral("El porcentaje debe ser 10, 15, 20, 25, 30, 40, 50, 60.");

}  // namespace

// Days run from 0 for Monday to 6 for Sunday. Writing them is strict and tidies the list, reading
// them back is lenient, and no days at all means every day.
TEST(DiasSemana, TextoYLista) {
    // The list is sorted and repeats are dropped, so 3, 1, 1 becomes 1,3. The same set of days
    // therefore has one stored form, whatever order it was picked in.
    EXPECT_EQ(Database::dias_a_texto({3, 1, 1}), QStringLiteral("1,3"));
    EXPECT_EQ(Database::dias_a_texto({}), std::nullopt);
    EXPECT_EQ(Database::dias_a_texto({6, 0, 5, 2}), QStringLiteral("0,2,5,6"));
    // 7 and -1 are the nearest values outside the range on each side. Each comes with a valid day,
    // so one bad entry is enough to refuse the whole list.
    for (int malo : {7, -1}) {
        EXPECT_EQ(mensaje_de([&] { Database::dias_a_texto({1, malo}); }), QStringLiteral("Día de la semana inválido."))
            << malo;
    }
    // Reading trims spaces, skips pieces that are not whole numbers, such as x, the empty one and
    // 3a, and keeps the order found. It does not check the range, so 9 comes through.
    EXPECT_EQ(Database::dias_de_texto(QStringLiteral("4,0, 2 ,x,,3a,9")), (QList<int>{4, 0, 2, 9}));
    EXPECT_TRUE(Database::dias_de_texto(std::nullopt).isEmpty());
    EXPECT_TRUE(Database::dias_de_texto(QString()).isEmpty());

    EXPECT_EQ(Database::texto_de_dias(QStringLiteral("0,1,2")), QStringLiteral("lunes, martes y miércoles"));
    EXPECT_EQ(Database::texto_de_dias(QStringLiteral("5")), QStringLiteral("sábado"));
    EXPECT_EQ(Database::texto_de_dias(QStringLiteral("5,6")), QStringLiteral("sábado y domingo"));
    // Seven listed days read the same as none listed, and neither is spelled out by name.
    EXPECT_EQ(Database::texto_de_dias(QStringLiteral("0,1,2,3,4,5,6")), QStringLiteral("todos los días"));
    EXPECT_EQ(Database::texto_de_dias(std::nullopt), QStringLiteral("todos los días"));
    EXPECT_EQ(Database::texto_de_dias(QString()), QStringLiteral("todos los días"));
}

// A promotion runs when today's weekday is among its days and today falls inside its dates. A
// missing column sets no restriction.
TEST(CorreHoy, DiasYVentanas) {
    // May 13, 2024 is a Monday, day 0, so the list 0,2,4 must run on this date and again 2 and 4
    // days later, but not on the Tuesday.
    const QDateTime lunes(QDate(2024, 5, 13), QTime(9, 0));
    const QDateTime martes = lunes.addDays(1);
    const QVariantMap lmv{{QStringLiteral("dias_semana"), QStringLiteral("0,2,4")}};
    EXPECT_TRUE(Database::_corre_hoy(lmv, lunes));
    EXPECT_FALSE(Database::_corre_hoy(lmv, martes));
    EXPECT_TRUE(Database::_corre_hoy(lmv, lunes.addDays(2)));
    EXPECT_TRUE(Database::_corre_hoy(lmv, lunes.addDays(4)));
    EXPECT_TRUE(Database::_corre_hoy(QVariantMap{}, martes));  // a record without the columns runs
    const QVariantMap ventana{{QStringLiteral("fecha_inicio"), QStringLiteral("2024-05-14")},
                              {QStringLiteral("fecha_fin"), QStringLiteral("2024-05-15")}};
    EXPECT_FALSE(Database::_corre_hoy(ventana, lunes));
    EXPECT_TRUE(Database::_corre_hoy(ventana, martes));
    // The end date is inclusive up to its last second, and the promotion stops at midnight. These
    // two checks use a row instead of a map, so both kinds of input are covered.
    EXPECT_TRUE(Database::_corre_hoy(promo_de(ventana), QDateTime(QDate(2024, 5, 15), QTime(23, 59, 59))));
    EXPECT_FALSE(Database::_corre_hoy(promo_de(ventana), QDateTime(QDate(2024, 5, 16), QTime(0, 0))));
    // The clock is the default moment.
    reloj::fijar(martes);
    EXPECT_FALSE(Database::_corre_hoy(lmv));
    // This test has no fixture to restore the clock, so it releases it by hand; otherwise the
    // fixed Tuesday would carry over into tests that run later in the same process.
    reloj::soltar();
}

// The scope code selects the phrase. A product scope without a name falls back to a general
// phrase, and an unknown code reads as all products instead of failing.
TEST(Alcance, FrasesYCobertura) {
    EXPECT_EQ(Database::texto_alcance_promocion_dia(QStringLiteral("CONTROLADOS"), {}), QStringLiteral("medicamentos controlados"));
    EXPECT_EQ(Database::texto_alcance_promocion_dia(QStringLiteral("NO_CONTROLADOS"), {}), QStringLiteral("medicamentos no controlados"));
    EXPECT_EQ(Database::texto_alcance_promocion_dia(QStringLiteral("CATEGORIA"), QStringLiteral("Alimento")), QStringLiteral("categoría 'Alimento'"));
    EXPECT_EQ(Database::texto_alcance_promocion_dia(QStringLiteral("PRODUCTO"), {}, QStringLiteral("Collar")), QStringLiteral("'Collar'"));
    EXPECT_EQ(Database::texto_alcance_promocion_dia(QStringLiteral("PRODUCTO"), {}), QStringLiteral("un producto"));
    EXPECT_EQ(Database::texto_alcance_promocion_dia(QStringLiteral("TODOS"), {}), QStringLiteral("todos los productos"));
    EXPECT_EQ(Database::texto_alcance_promocion_dia(QStringLiteral("OTRA"), {}), QStringLiteral("todos los productos"));
}

// Fixture for the promotion tests: a temporary database, a fixed clock and one active product in
// the Alimento category.
class Promociones : public BdTemporal {
protected:
    // The base runs first because it prepares db, which the insert needs. The clock stands at
    // Wednesday, May 15, 2024, and the expected end dates and weekdays below are worked out from
    // that day.
    void SetUp() override {
        BdTemporal::SetUp();
        reloj::fijar(miercoles());
        producto = insertar_producto(*db, {.nombre = QStringLiteral("Croquetas"), .categoria = QStringLiteral("Alimento")});
    }
    // The first product inserted, so its id is 1. Some tables below write that 1 out directly, so
    // inserting another product before it in SetUp would break them.
    qint64 producto = 0;
};

// The checks run in the order type, price or percentage, duration, weekdays, product. The cases
// often carry a second mistake that belongs to a later check, and the earlier one must be the one
// reported.
TEST_F(Promociones, ProductoRechazosEnOrden) {
    const qint64 inactivo = insertar_producto(*db, {.nombre = QStringLiteral("Viejo"), .activo = 0});
    // For example, the duration case also asks for day 9 and 35 percent. The duration is reported
    // before the day, and the percentage is ignored because a 2X1 does not use it. A deactivated
    // product is refused with the same words as a missing one.
    const struct {
        const char* nombre;
        qint64 producto;
        QString tipo;
        OpcionesPromocionProducto op;
        QString mensaje;
    } casos[] = {
        {"tipo", producto, QStringLiteral("PORCENTAJE_DIA"), {}, QStringLiteral("Tipo de promoción inválido.")},
        {"sin precio", producto, QStringLiteral("PRECIO_ESPECIAL"), {.porcentaje = 35}, QStringLiteral("Escribe el precio nuevo.")},
        {"precio texto", producto, QStringLiteral("PRECIO_ESPECIAL"), {.precio_especial = QStringLiteral("doce")}, QStringLiteral("Escribe el precio nuevo.")},
        {"precio cero", producto, QStringLiteral("PRECIO_ESPECIAL"), {.dias_duracion = 4, .precio_especial = QStringLiteral(" 0 ")}, QStringLiteral("El precio nuevo tiene que ser mayor que cero.")},
        {"precio negativo", producto, QStringLiteral("PRECIO_ESPECIAL"), {.precio_especial = -5.0}, QStringLiteral("El precio nuevo tiene que ser mayor que cero.")},
        {"porcentaje", producto, QStringLiteral("PORCENTAJE_PRODUCTO"), {.porcentaje = 35, .dias_duracion = 4}, PORCENTAJES},
        {"sin porcentaje", producto, QStringLiteral("PORCENTAJE_PRODUCTO"), {}, PORCENTAJES},
        {"duracion", producto, QStringLiteral("2X1"), {.porcentaje = 35, .dias_duracion = 4, .dias_semana = QList<int>{9}}, QStringLiteral("Duración de promoción inválida.")},
        {"dia", 9999, QStringLiteral("2X1"), {.dias_semana = QList<int>{9}}, QStringLiteral("Día de la semana inválido.")},
        {"inexistente", 9999, QStringLiteral("2X1"), {}, QStringLiteral("El producto seleccionado no existe.")},
        {"desactivado", inactivo, QStringLiteral("3X2"), {}, QStringLiteral("El producto seleccionado no existe.")},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(mensaje_de([&] { db->agregar_promocion_producto(c.producto, c.tipo, c.op); }), c.mensaje) << c.nombre;
        // A refusal must not leave a transaction open, or the next call on this connection would
        // join it.
        EXPECT_FALSE(conexion_de(*db).en_transaccion()) << c.nombre;
    }
    EXPECT_EQ(contar(*db, QStringLiteral("promociones")), 0);
    EXPECT_EQ(contar(*db, QStringLiteral("auditoria")), 0);
}

TEST_F(Promociones, ProductoCreaFilaYAuditoria) {
    // The price comes as text and the days out of order, to show that both are converted. The 35
    // is not an allowed percentage, but a special price does not use it, so the call must succeed.
    const qint64 id = db->agregar_promocion_producto(
        producto, QStringLiteral("PRECIO_ESPECIAL"),
        {.porcentaje = 35, .dias_duracion = 7, .empleado_usuario = QStringLiteral("admin"),
         .dias_semana = QList<int>{4, 0}, .precio_especial = QStringLiteral("1234.5")});
    const Fila p = *conexion_de(*db).consultar_uno(QStringLiteral("SELECT * FROM promociones WHERE id = ?"), {id});
    EXPECT_EQ(p.texto(QStringLiteral("tipo")), QStringLiteral("PRECIO_ESPECIAL"));
    EXPECT_EQ(p.entero(QStringLiteral("producto_id")), producto);
    EXPECT_EQ(p.texto(QStringLiteral("nombre_producto")), QStringLiteral("Croquetas"));
    // The unused percentage is dropped and not stored, so the row holds only the value that
    // belongs to its type.
    EXPECT_TRUE(p.es_nulo(QStringLiteral("porcentaje")));
    EXPECT_DOUBLE_EQ(p.real(QStringLiteral("precio_especial")), 1234.5);
    // A duration of 7 days is added to the current date: May 15 gives May 22. The start date stays
    // empty, so the promotion runs from now on.
    EXPECT_EQ(p.texto(QStringLiteral("fecha_fin")), QStringLiteral("2024-05-22"));
    EXPECT_TRUE(p.es_nulo(QStringLiteral("fecha_inicio")));
    EXPECT_EQ(p.texto(QStringLiteral("dias_semana")), QStringLiteral("0,4"));
    EXPECT_EQ(p.texto(QStringLiteral("alcance")), QStringLiteral("TODOS"));
    EXPECT_EQ(p.entero(QStringLiteral("activo")), 1);
    EXPECT_EQ(entradas_auditoria(*db),
              (QList<EntradaAuditoria>{EntradaAuditoria{QStringLiteral("admin"), QStringLiteral("AGREGAR_PROMOCION"), QStringLiteral("promocion"), id, QStringLiteral("Promoción precio $1,234.50 en 'Croquetas', vence 2024-05-22, lunes y viernes")}}));

    const struct {
        QString tipo;
        OpcionesPromocionProducto op;
        QString detalle;
    } otros[] = {
        {QStringLiteral("PORCENTAJE_PRODUCTO"), {.porcentaje = 15}, QStringLiteral("Promoción 15% en 'Otro'")},
        {QStringLiteral("2X1"), {.porcentaje = 15, .dias_semana = QList<int>{6}}, QStringLiteral("Promoción 2X1 en 'Otro', domingo")},
        {QStringLiteral("3X2"), {.dias_duracion = 3}, QStringLiteral("Promoción 3X2 en 'Otro', vence 2024-05-18")},
    };
    // Each case gets a product of its own, because a second promotion without separate days on the
    // same product would be refused.
    for (const auto& o : otros) {
        const qint64 otro = insertar_producto(*db, {.nombre = QStringLiteral("Otro")});
        const qint64 pid = db->agregar_promocion_producto(otro, o.tipo, o.op);
        EXPECT_EQ(ultimo_detalle(*db), o.detalle);
        const Fila f = *conexion_de(*db).consultar_uno(QStringLiteral("SELECT porcentaje, precio_especial FROM promociones WHERE id = ?"), {pid});
        // Only the percentage type keeps a percentage. The 2X1 case also passes 15, which must be
        // stored as NULL and left out of the audit text.
        EXPECT_EQ(f.es_nulo(QStringLiteral("porcentaje")), o.tipo != QLatin1String("PORCENTAJE_PRODUCTO")) << o.detalle.toStdString();
        EXPECT_TRUE(f.es_nulo(QStringLiteral("precio_especial")));
    }
}

// A product may have several promotions of its own as long as their weekdays do not overlap.
// Saturday and Sunday beside Monday and Tuesday is accepted; one more for Sunday is refused.
TEST_F(Promociones, UnaPromocionDeProductoPorDia) {
    db->agregar_promocion_producto(producto, QStringLiteral("2X1"), {.dias_semana = QList<int>{5, 6}});
    EXPECT_NO_THROW(db->agregar_promocion_producto(producto, QStringLiteral("PRECIO_ESPECIAL"),
                                                   {.dias_semana = QList<int>{0, 1}, .precio_especial = 80.0}));
    EXPECT_EQ(mensaje_de([&] {
                  db->agregar_promocion_producto(producto, QStringLiteral("PRECIO_ESPECIAL"),
                                                 {.dias_semana = QList<int>{6}, .precio_especial = 80.0});
              }),
              QStringLiteral("Ese producto ya tiene una promoción activa esos días."));
    // Without days the new promotion covers the whole week and so overlaps whatever is there. The
    // message then leaves out the words about those days.
    EXPECT_EQ(mensaje_de([&] {
                  db->agregar_promocion_producto(producto, QStringLiteral("PRECIO_ESPECIAL"), {.precio_especial = 80.0});
              }),
              QStringLiteral("Ese producto ya tiene una promoción activa."));
    // A scoped percentage on the product does not clash, and pricing compares the two.
    db->agregar_promocion_dia({.porcentaje = 60, .alcance = QStringLiteral("PRODUCTO"), .producto_id = producto});
    EXPECT_EQ(contar(*db, QStringLiteral("promociones")), 3);
    // An expired promotion no longer clashes: creation first switches it off.
    const qint64 otro = insertar_producto(*db, {.nombre = QStringLiteral("Otro")});
    // Three days from May 15 end on May 18. The clock then moves to May 19, the first day on which
    // the promotion has expired, and the new one has no days and would clash if the old one still
    // counted.
    db->agregar_promocion_producto(otro, QStringLiteral("2X1"), {.dias_duracion = 3});
    reloj::fijar(miercoles().addDays(4));
    EXPECT_NO_THROW(db->agregar_promocion_producto(otro, QStringLiteral("3X2")));
}

// Here the order is scope, type, percentage, duration, weekdays, and last the category or product
// that the scope needs. As with product promotions, a case may hold a later mistake that must not
// be the one reported.
TEST_F(Promociones, DiaRechazosEnOrden) {
    const qint64 inactivo = insertar_producto(*db, {.nombre = QStringLiteral("Viejo"), .activo = 0});
    const struct {
        const char* nombre;
        OpcionesPromocionDia op;
        QString mensaje;
    } casos[] = {
        {"alcance", {.alcance = QStringLiteral("todos"), .tipo = QStringLiteral("X")}, QStringLiteral("Alcance de descuento inválido.")},
        {"tipo", {.tipo = QStringLiteral("PORCENTAJE_PRODUCTO")}, QStringLiteral("Tipo de promoción inválido.")},
        {"3x2 en todos", {.porcentaje = 35, .tipo = QStringLiteral("3X2")}, QStringLiteral("Un 3x2 va sobre una categoría o sobre un producto, no sobre todo el negocio.")},
        {"2x1 en producto", {.alcance = QStringLiteral("PRODUCTO"), .tipo = QStringLiteral("2X1")}, QStringLiteral("Un 2x1 va sobre una categoría o sobre un producto, no sobre todo el negocio.")},
        {"porcentaje", {.porcentaje = 35, .dias_duracion = 4}, PORCENTAJES},
        {"duracion", {.porcentaje = 10, .dia_semana = 8, .dias_duracion = 4}, QStringLiteral("Duración de promoción inválida.")},
        {"dia viejo", {.porcentaje = 10, .dia_semana = 8, .alcance = QStringLiteral("CATEGORIA")}, QStringLiteral("Día de la semana inválido.")},
        {"dias", {.porcentaje = 10, .dias_semana = QList<int>{0, 7}}, QStringLiteral("Día de la semana inválido.")},
        {"sin categoria", {.alcance = QStringLiteral("CATEGORIA"), .alcance_categoria = QStringLiteral("  "), .tipo = QStringLiteral("3X2")}, QStringLiteral("Elige una categoría para este descuento.")},
        {"sin producto", {.porcentaje = 10, .alcance = QStringLiteral("PRODUCTO")}, QStringLiteral("Elige un producto para este descuento.")},
        {"producto inexistente", {.porcentaje = 10, .alcance = QStringLiteral("PRODUCTO"), .producto_id = 9999}, QStringLiteral("El producto seleccionado no existe.")},
        {"producto desactivado", {.porcentaje = 10, .alcance = QStringLiteral("PRODUCTO"), .producto_id = inactivo}, QStringLiteral("El producto seleccionado no existe.")},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(mensaje_de([&] { db->agregar_promocion_dia(c.op); }), c.mensaje) << c.nombre;
        EXPECT_FALSE(conexion_de(*db).en_transaccion()) << c.nombre;
    }
    // Both tables must still be empty, so no refusal left behind a row or an audit entry.
    EXPECT_EQ(contar(*db, QStringLiteral("promociones")), 0);
    EXPECT_EQ(contar(*db, QStringLiteral("auditoria")), 0);
}

TEST_F(Promociones, DiaCreaFilaYAuditoria) {
    // The last fields say which columns must be filled. A value that does not belong to the scope
    // is dropped: the category case passes a product id and the product case a category, and
    // neither may reach the row.
    const struct {
        const char* nombre;
        OpcionesPromocionDia op;
        QString detalle;
        std::optional<QString> dias, categoria;
        bool con_producto;
    } casos[] = {
        {"todos", {.porcentaje = 20, .empleado_usuario = QStringLiteral("admin")}, QStringLiteral("Descuento 20% (todos los días) en todos los productos"), {}, {}, false},
        {"dia viejo", {.porcentaje = 10, .dia_semana = 5, .alcance = QStringLiteral("CONTROLADOS")}, QStringLiteral("Descuento 10% (sábado) en medicamentos controlados"), QStringLiteral("5"), {}, false},
        {"lista gana al dia viejo", {.porcentaje = 15, .dia_semana = 5, .alcance = QStringLiteral("NO_CONTROLADOS"), .dias_semana = QList<int>{2, 0}, .dias_duracion = 30}, QStringLiteral("Descuento 15% (lunes y miércoles) en medicamentos no controlados, vence 2024-06-14"), QStringLiteral("0,2"), {}, false},
        {"categoria 3x2", {.alcance = QStringLiteral("CATEGORIA"), .alcance_categoria = QStringLiteral("Alimento"), .producto_id = 1, .tipo = QStringLiteral("3X2")}, QStringLiteral("3x2 (todos los días) en categoría 'Alimento'"), {}, QStringLiteral("Alimento"), false},
        {"producto", {.porcentaje = 50, .alcance = QStringLiteral("PRODUCTO"), .alcance_categoria = QStringLiteral("Alimento"), .producto_id = 1}, QStringLiteral("Descuento 50% (todos los días) en 'Croquetas'"), {}, {}, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const qint64 id = db->agregar_promocion_dia(c.op);
        EXPECT_EQ(ultimo_detalle(*db), c.detalle);
        const Fila p = *conexion_de(*db).consultar_uno(QStringLiteral("SELECT * FROM promociones WHERE id = ?"), {id});
        EXPECT_EQ(p.texto(QStringLiteral("tipo")), c.op.tipo);
        EXPECT_EQ(p.texto(QStringLiteral("alcance")), c.op.alcance);
        // The days are stored as a sorted list even when they came as the single dia_semana, so 5
        // becomes "5". When both are given the list wins: 5 with 2 and 0 is stored as "0,2".
        EXPECT_EQ(p.texto_opt(QStringLiteral("dias_semana")), c.dias);
        EXPECT_EQ(p.texto_opt(QStringLiteral("alcance_categoria")), c.categoria);
        EXPECT_EQ(p.entero_opt(QStringLiteral("producto_id")), c.con_producto ? std::optional<qint64>(producto) : std::nullopt);
        EXPECT_EQ(p.texto_opt(QStringLiteral("nombre_producto")),
                  c.con_producto ? std::optional<QString>(QStringLiteral("Croquetas")) : std::nullopt);
        // The single day is still written to its own column as passed, even when the list
        // overrides it, so the two columns can differ. The days that apply are those in
        // dias_semana.
        EXPECT_EQ(p.entero_opt(QStringLiteral("dia_semana")), c.op.dia_semana ? std::optional<qint64>(*c.op.dia_semana) : std::nullopt);
        EXPECT_EQ(p.es_nulo(QStringLiteral("porcentaje")), c.op.tipo != QLatin1String("PORCENTAJE_DIA"));
    }
}

// Expiry is applied by the listings themselves: before returning rows they switch off the
// promotions whose end date has passed. Reading can therefore write to the database.
TEST_F(Promociones, VencidasSeApaganAlListar) {
    const qint64 dura = db->agregar_promocion_producto(producto, QStringLiteral("2X1"), {.dias_duracion = 3});
    const qint64 siempre = db->agregar_promocion_dia({.porcentaje = 10});
    // Restricted to Tuesday, so that the list for today and the full list differ on the Wednesday
    // where the clock starts.
    const qint64 martes = db->agregar_promocion_dia({.porcentaje = 20, .dias_semana = QList<int>{1}});
    auto ids = [](const Filas& f) {
        QList<qint64> r;
        for (const Fila& x : f) r << x.entero(QStringLiteral("id"));
        return r;
    };
    EXPECT_EQ(ids(db->listar_promociones()), (QList<qint64>{dura, siempre, martes}));
    // The full list ignores weekdays, while this one applies them, so the Tuesday promotion is
    // left out on Wednesday.
    EXPECT_EQ(ids(db->promociones_activas_hoy()), (QList<qint64>{dura, siempre}));
    // Its last day runs to midnight; the first listing of the next day switches it off for good.
    reloj::fijar(QDateTime(QDate(2024, 5, 18), QTime(23, 59, 59)));
    EXPECT_EQ(ids(db->promociones_activas_hoy()), (QList<qint64>{dura, siempre}));
    // May 21 is a Tuesday, three days after the end date. The expired promotion must go and the
    // Tuesday one must appear, both in the same read.
    reloj::fijar(QDateTime(QDate(2024, 5, 21), QTime(0, 0, 1)));
    EXPECT_EQ(ids(db->promociones_activas_hoy()), (QList<qint64>{siempre, martes}));
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT activo FROM promociones WHERE id = ?"), {dura}).toInt(), 0);
    // The listing commits its own change, so a caller that only reads is not left inside a
    // transaction.
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    // Turning the clock back to May 15 does not bring the promotion back, because the stored flag
    // is off and is not worked out again from the dates.
    reloj::fijar(miercoles());
    EXPECT_EQ(ids(db->listar_promociones()), (QList<qint64>{siempre, martes}));
    // The three entries come from the three creations at the start.
    EXPECT_EQ(contar(*db, QStringLiteral("auditoria")), 3);  // expiry is not audited
}

// The audit text has to be built from the row before it goes, since the deletion really removes
// it. The wording depends on what kind of promotion it was.
TEST_F(Promociones, EliminarAuditaLoQueQuito) {
    const qint64 dia = db->agregar_promocion_dia({.porcentaje = 25, .dias_semana = QList<int>{0, 1, 2}});
    const qint64 prod = db->agregar_promocion_producto(producto, QStringLiteral("3X2"));
    const qint64 cat2 = db->agregar_promocion_dia({.alcance = QStringLiteral("CATEGORIA"), .alcance_categoria = QStringLiteral("A"), .tipo = QStringLiteral("2X1")});
    // The same category can hold a 2X1 and a 3X2 at once; the one-per-day rule tested for product
    // promotions does not stop this.
    const qint64 cat3 = db->agregar_promocion_dia({.alcance = QStringLiteral("CATEGORIA"), .alcance_categoria = QStringLiteral("A"), .tipo = QStringLiteral("3X2")});
    // The last case deletes the same id a second time. With no row left to describe, the deletion
    // does not fail and is audited with the bare id.
    const struct {
        qint64 id;
        QString detalle;
    } casos[] = {{dia, QStringLiteral("Quitó descuento 25% (lunes, martes y miércoles)")},
                 {prod, QStringLiteral("Quitó promoción de 'Croquetas'")},
                 {cat2, QStringLiteral("Quitó promoción 2x1 en la categoría")},
                 {cat3, QStringLiteral("Quitó promoción 3x2 en la categoría")},
                 {cat3, QStringLiteral("Quitó promoción (id %1)").arg(cat3)}};
    for (const auto& c : casos) {
        db->eliminar_promocion(c.id, QStringLiteral("admin"));
        EXPECT_EQ(ultima_entrada_auditoria(*db), (EntradaAuditoria{QStringLiteral("admin"), QStringLiteral("ELIMINAR_PROMOCION"), QStringLiteral("promocion"), c.id, c.detalle}));
    }
    // Promotions are removed outright, unlike products, which may be kept as inactive.
    EXPECT_EQ(contar(*db, QStringLiteral("promociones")), 0);
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
}
