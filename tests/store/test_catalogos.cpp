/*
 * Runs the doctor, supplier and service catalogues through the database object of a temporary
 * database, from validation to listing, search, edit and removal. Refused calls are checked by the
 * message mensaje_de captures, with SIN_ERROR meaning that nothing was thrown. Removal clears the
 * active flag and keeps the row, so a record can still be read by id after it leaves the listings.
 * The sales reports need rows the catalogue methods don't write, so the fixture inserts sales and
 * their lines by SQL and the test commits them before it asks for totals.
 */
#include "store/acceso_conexion.h"
#include "comun/auditoria_prueba.h"
#include "comun/mensajes.h"
#include "comun/bd_temporal.h"

#include <cmath>
#include <limits>

namespace {

class Catalogos : public BdTemporal {
protected:
    // Reduces rows to one column and keeps their order, so comparing the result with a list checks
    // sorting as well as content.
    QStringList columna(const Filas& filas, const char* col) {
        QStringList r;
        for (const Fila& f : filas) r << f.texto(QString::fromLatin1(col));
        return r;
    }
    // The totals are zero because the expected report figures come from the lines. The id must be
    // read right after the insert, before another insert replaces it. Nothing is committed here;
    // the caller does that once its lines are in.
    qint64 venta(const QString& fecha) {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total) VALUES (?, 0, 0)"), {fecha});
        return conexion_de(*db).ultimo_id();
    }
    // A missing service id or an empty employee is bound as NULL, which is how a line is left out
    // of the service or commission reports. The subtotal is stored as given and not computed from
    // quantity and price, so a test can set a discounted amount such as 540 for three units.
    void linea(qint64 venta_id, std::optional<qint64> servicio_id, const QString& nombre, int cantidad,
               double subtotal, double costo_unitario, const QString& empleado = QString()) {
        // The unit cost is bound before the subtotal, the reverse of the parameter order, so the
        // value list has to follow these columns and not the signature.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, producto_id, nombre_producto, cantidad, "
                                         "precio_unitario, costo_unitario, subtotal, servicio_id, empleado_atendio) "
                                         "VALUES (?, NULL, ?, ?, 0, ?, ?, ?, ?)"),
                          {venta_id, nombre, cantidad, costo_unitario, subtotal,
                           servicio_id ? QVariant(static_cast<qlonglong>(*servicio_id)) : QVariant(),
                           empleado.isEmpty() ? QVariant() : QVariant(empleado)});
    }
};

}  // namespace

TEST_F(Catalogos, ReglasDelDoctor) {
    // A null text marks the rows that should be accepted; the loop turns it into SIN_ERROR before
    // comparing.
    const QString ok;
    // Rows follow the order of the checks: name, then phone, then licence. The phone must be ten
    // ASCII digits once outer spaces are removed: 9 and 11 digits fail, inner spaces fail, and so
    // do ten full-width digits, although Unicode classes them as digits.
    const struct {
        QString nombre, especialidad, telefono, cedula, mensaje;
    } casos[] = {
        {QStringLiteral(" "), QString(), QString(), QString(), QStringLiteral("El nombre completo del doctor es obligatorio.")},
        {QStringLiteral("Ana"), QString(), QStringLiteral("  "), QString(), QStringLiteral("El teléfono del doctor es obligatorio.")},
        {QStringLiteral("Ana"), QString(), QStringLiteral("552345678"), QString(), QStringLiteral("El teléfono debe tener exactamente 10 dígitos.")},
        {QStringLiteral("Ana"), QString(), QStringLiteral("55 2345 678"), QString(), QStringLiteral("El teléfono debe tener exactamente 10 dígitos.")},
        {QStringLiteral("Ana"), QString(), QStringLiteral("55234567890"), QString(), QStringLiteral("El teléfono debe tener exactamente 10 dígitos.")},
        {QStringLiteral("Ana"), QString(), QStringLiteral("５５２３４５６７８９"), QString(), QStringLiteral("El teléfono debe tener exactamente 10 dígitos.")},
        {QStringLiteral("Ana"), QString(), QStringLiteral("5523456789"), QStringLiteral("   "), QStringLiteral("La cédula profesional es obligatoria.")},
        {QStringLiteral("Ana"), QString(), QStringLiteral(" 5523456789 "), QStringLiteral("123"), ok},
    };
    for (const auto& c : casos) {
        const QString m = mensaje_de([&] { db->agregar_doctor(c.nombre, c.especialidad, c.telefono, c.cedula); });
        EXPECT_EQ(m, c.mensaje.isEmpty() ? SIN_ERROR : c.mensaje) << c.telefono.toStdString();
    }
    // Name, speciality and licence are stored without their outer spaces. The last argument marks
    // the record as an example.
    const qint64 id = db->agregar_doctor(QStringLiteral(" Laura Méndez Ortiz "), QStringLiteral(" Cirugía "),
                                         QStringLiteral("5511122233"), QStringLiteral(" 12345678 "), true);
    Fila f = db->obtener_doctor(id).value();
    EXPECT_EQ(f.texto(QStringLiteral("nombre_completo")), QStringLiteral("Laura Méndez Ortiz"));
    EXPECT_EQ(f.texto(QStringLiteral("especialidad")), QStringLiteral("Cirugía"));
    EXPECT_EQ(f.texto(QStringLiteral("cedula")), QStringLiteral("12345678"));
    EXPECT_EQ(f.entero(QStringLiteral("es_ejemplo")), 1);

    // The edit applies the same phone rule as the insertion.
    EXPECT_EQ(mensaje_de([&] { db->editar_doctor(id, QStringLiteral("Laura"), QString(), QStringLiteral("123"), QStringLiteral("1")); }),
              QStringLiteral("El teléfono debe tener exactamente 10 dígitos."));
    // The speciality is passed as a null text but is stored as an empty one, not as NULL. The edit
    // takes no example flag, so the mark set on insertion must survive it.
    db->editar_doctor(id, QStringLiteral("Laura Méndez"), QString(), QStringLiteral("5599988877"), QStringLiteral("9"));
    f = db->obtener_doctor(id).value();
    EXPECT_EQ(f.texto(QStringLiteral("especialidad")), QString());
    EXPECT_FALSE(f.es_nulo(QStringLiteral("especialidad")));
    EXPECT_EQ(f.texto(QStringLiteral("telefono")), QStringLiteral("5599988877"));
    EXPECT_EQ(f.entero(QStringLiteral("es_ejemplo")), 1);
}

TEST_F(Catalogos, DoctoresListadosYBusqueda) {
    const qint64 b = db->agregar_doctor(QStringLiteral("beto Ruiz"), QStringLiteral("Dermatología"), QStringLiteral("5500000001"), QStringLiteral("111"));
    db->agregar_doctor(QStringLiteral("Ana Gómez"), QStringLiteral("Cirugía"), QStringLiteral("5500000002"), QStringLiteral("222_9"));
    db->agregar_doctor(QStringLiteral("Carla Díaz"), QString(), QStringLiteral("5500000003"), QStringLiteral("2229"));
    // Sorting ignores case: a byte-by-byte order would put the lower-case "beto" after both
    // capitalised names.
    EXPECT_EQ(columna(db->listar_doctores(), "nombre_completo"),
              (QStringList{QStringLiteral("Ana Gómez"), QStringLiteral("beto Ruiz"), QStringLiteral("Carla Díaz")}));
    // The term is trimmed, and it matches part of the speciality whatever its case.
    EXPECT_EQ(columna(db->buscar_doctores(QStringLiteral(" DERMA ")), "nombre_completo"), QStringList{QStringLiteral("beto Ruiz")});
    // This matches two licence numbers, "222_9" and "2229", which sets up the next search.
    EXPECT_EQ(columna(db->buscar_doctores(QStringLiteral("222")), "nombre_completo"),
              (QStringList{QStringLiteral("Ana Gómez"), QStringLiteral("Carla Díaz")}));
    // The underscore is taken literally. As a LIKE wildcard, "2_9" would also match the "229"
    // inside "2229" and return two doctors.
    EXPECT_EQ(columna(db->buscar_doctores(QStringLiteral("2_9")), "nombre_completo"), QStringList{QStringLiteral("Ana Gómez")});
    EXPECT_EQ(columna(db->buscar_doctores(QStringLiteral("gomez")), "nombre_completo"), QStringList{QStringLiteral("Ana Gómez")});
    EXPECT_EQ(columna(db->buscar_doctores(QStringLiteral("CIRUGIA")), "nombre_completo"), QStringList{QStringLiteral("Ana Gómez")});
    // With no term the search gives the full active list.
    EXPECT_EQ(db->buscar_doctores().size(), 3);

    db->eliminar_doctor(b);
    EXPECT_EQ(db->listar_doctores().size(), 2);
    EXPECT_TRUE(db->buscar_doctores(QStringLiteral("beto")).isEmpty());
    // The row is still found by id, with its active flag at 0.
    EXPECT_EQ(db->obtener_doctor(b)->entero(QStringLiteral("activo")), 0);
    // Removing a doctor writes no audit entry, unlike removing a supplier.
    EXPECT_TRUE(entradas_auditoria(*db).isEmpty());
    // Removing an id that doesn't exist is silently accepted.
    EXPECT_NO_THROW(db->eliminar_doctor(999));
}

TEST_F(Catalogos, Proveedores) {
    EXPECT_EQ(mensaje_de([&] { db->agregar_proveedor(QStringLiteral("  ")); }), QStringLiteral("El nombre del proveedor es obligatorio."));
    // A name is enough to create a supplier; it is trimmed, and the record starts active and not
    // marked as an example.
    const qint64 solo = db->agregar_proveedor(QStringLiteral(" Distribuidora Norte "));
    Fila f = db->obtener_proveedor(solo).value();
    EXPECT_EQ(f.texto(QStringLiteral("nombre")), QStringLiteral("Distribuidora Norte"));
    EXPECT_EQ(f.entero(QStringLiteral("activo")), 1);
    EXPECT_EQ(f.entero(QStringLiteral("es_ejemplo")), 0);

    const qint64 otro = db->agregar_proveedor(
        QStringLiteral("alfa Vet"), {.contacto = QStringLiteral(" Rosa Luna "), .telefono = QStringLiteral("33-1234-5678"),
                                     .correo = QStringLiteral("ventas@alfa.mx"), .notas = QStringLiteral("Entrega martes")});
    f = db->obtener_proveedor(otro).value();
    EXPECT_EQ(f.texto(QStringLiteral("contacto")), QStringLiteral(" Rosa Luna "));  // stored as passed
    EXPECT_EQ(columna(db->listar_proveedores(), "nombre"),
              (QStringList{QStringLiteral("alfa Vet"), QStringLiteral("Distribuidora Norte")}));
    // The terms reach the contact, the phone and the email in turn; the last one fits both the
    // name and the email. Case is ignored throughout.
    for (const QString& t : {QStringLiteral("rosa"), QStringLiteral("33-12"), QStringLiteral("@ALFA"), QStringLiteral("ALFA")})
        EXPECT_EQ(columna(db->buscar_proveedores(t), "nombre"), QStringList{QStringLiteral("alfa Vet")}) << t.toStdString();
    EXPECT_TRUE(db->buscar_proveedores(QStringLiteral("martes")).isEmpty());  // notes are not searched

    EXPECT_EQ(mensaje_de([&] { db->editar_proveedor(otro, QString()); }), QStringLiteral("El nombre del proveedor es obligatorio."));
    // An edit replaces the whole record: the contact isn't given again, so it reads back empty. A
    // caller that wants to change one field has to pass the others too.
    db->editar_proveedor(otro, QStringLiteral("Alfa Veterinaria"), {.direccion = QStringLiteral("Av. 1")});
    f = db->obtener_proveedor(otro).value();
    EXPECT_EQ(f.texto(QStringLiteral("contacto")), QString());
    EXPECT_EQ(f.texto(QStringLiteral("direccion")), QStringLiteral("Av. 1"));

    db->eliminar_proveedor(otro, QStringLiteral("jefa"));
    // No supplier has this id, yet the call doesn't fail and still leaves an audit entry.
    db->eliminar_proveedor(555);
    EXPECT_EQ(db->obtener_proveedor(otro)->entero(QStringLiteral("activo")), 0);
    EXPECT_EQ(columna(db->listar_proveedores(), "nombre"), QStringList{QStringLiteral("Distribuidora Norte")});
    // The audit text uses the supplier's name at the time of removal, after the edit. For the
    // unknown id it falls back to 'id 555', and with no user passed the author is null.
    EXPECT_EQ(entradas_auditoria(*db),
              (QList<EntradaAuditoria>{
                  EntradaAuditoria{QStringLiteral("jefa"), QStringLiteral("ELIMINAR_PROVEEDOR"), QStringLiteral("proveedor"), otro, QStringLiteral("Eliminó al proveedor 'Alfa Veterinaria'")},
                  EntradaAuditoria{std::nullopt, QStringLiteral("ELIMINAR_PROVEEDOR"), QStringLiteral("proveedor"), 555, QStringLiteral("Eliminó al proveedor 'id 555'")}}));
}

TEST_F(Catalogos, HistorialDeComprasDelProveedor) {
    const qint64 p = db->agregar_proveedor(QStringLiteral("Norte"));
    const qint64 vacio = db->agregar_proveedor(QStringLiteral("Sin compras"));
    // Five purchases on consecutive days, for 100, 200, 300, 400 and 500, which add up to 1500.
    for (int i = 1; i <= 5; ++i)
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO compras (fecha, proveedor_id, nombre_proveedor, total) "
                                         "VALUES (?, ?, 'Norte', ?)"),
                          {QStringLiteral("2025-01-0%1 10:00:00").arg(i), p, 100.0 * i});
    // The rows were inserted by SQL, so the test has to commit them itself.
    conexion_de(*db).commit();
    // The limit of 1 cuts the list of purchases but not the figures: the count stays 5 and the
    // total 1500. The one row returned is the newest.
    const HistorialComprasProveedor h = db->historial_compras_proveedor(p, 1);
    ASSERT_EQ(h.compras.size(), 1);
    EXPECT_EQ(h.compras[0].texto(QStringLiteral("fecha")), QStringLiteral("2025-01-05 10:00:00"));
    EXPECT_EQ(h.num_compras, 5);
    EXPECT_DOUBLE_EQ(h.total_comprado, 1500.0);
    EXPECT_EQ(db->historial_compras_proveedor(p).compras.size(), 5);
    // A supplier without purchases gives an empty list and zeros, not an error or a null sum.
    const HistorialComprasProveedor v = db->historial_compras_proveedor(vacio);
    EXPECT_TRUE(v.compras.isEmpty());
    EXPECT_EQ(v.num_compras, 0);
    EXPECT_EQ(v.total_comprado, 0.0);
}

TEST_F(Catalogos, ReglasDelServicio) {
    // Comparisons with NaN are false, so a check written as "cost <= 0" or "outside 0 to 100"
    // would let it through. The rows below make sure it is refused for the price, the cost and the
    // commission.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString ok = SIN_ERROR;
    // A price without a value is refused with the same message as a price of zero. The commission
    // limits are inclusive: 0 and 100 pass, while -1 and 100.5 don't.
    const struct {
        QString nombre;
        std::optional<double> costo;
        OpcionesAgregarServicio o;
        QString mensaje;
    } casos[] = {
        {QStringLiteral(" "), std::nullopt, {}, QStringLiteral("El nombre del servicio es obligatorio.")},
        {QStringLiteral("Baño"), std::nullopt, {}, QStringLiteral("El precio del servicio debe ser mayor a cero.")},
        {QStringLiteral("Baño"), 0.0, {}, QStringLiteral("El precio del servicio debe ser mayor a cero.")},
        {QStringLiteral("Baño"), nan, {}, QStringLiteral("El precio del servicio debe ser mayor a cero.")},
        {QStringLiteral("Baño"), 10.0, {.costo_estimado = -0.5}, QStringLiteral("El costo del servicio no puede ser negativo.")},
        {QStringLiteral("Baño"), 10.0, {.costo_estimado = nan}, QStringLiteral("El costo del servicio debe ser un número.")},
        {QStringLiteral("Baño"), 10.0, {.comision_porcentaje = 100.5}, QStringLiteral("La comisión debe ir de 0 a 100 por ciento.")},
        {QStringLiteral("Baño"), 10.0, {.comision_porcentaje = -1}, QStringLiteral("La comisión debe ir de 0 a 100 por ciento.")},
        {QStringLiteral("Baño"), 10.0, {.comision_porcentaje = nan}, QStringLiteral("La comisión debe ser un número.")},
        {QStringLiteral("Baño"), 10.0, {.duracion_minutos = -1}, QStringLiteral("La duración no puede ser negativa.")},
        // The order: the cost is tested before the commission and the duration.
        {QStringLiteral("Baño"), 10.0, {.duracion_minutos = -1, .comision_porcentaje = 101, .costo_estimado = -1},
         QStringLiteral("El costo del servicio no puede ser negativo.")},
        {QStringLiteral("Baño"), 10.0, {.duracion_minutos = 0, .comision_porcentaje = 0}, ok},
        {QStringLiteral("Baño"), 10.0, {.comision_porcentaje = 100}, ok},
    };
    for (const auto& c : casos) EXPECT_EQ(mensaje_de([&] { db->agregar_servicio(c.nombre, c.costo, c.o); }), c.mensaje);
    // The two accepted rows are saved even though they share a name, so names needn't be unique.
    // The refused rows left nothing behind.
    EXPECT_EQ(db->listar_servicios().size(), 2);

    // Name and category are trimmed on the way in; the figures are read back below unchanged.
    const qint64 id = db->agregar_servicio(QStringLiteral("  Corte de uñas "), 90.0,
                                           {.es_ejemplo = true, .categoria = QStringLiteral(" Estética "),
                                            .duracion_minutos = 15, .comision_porcentaje = 20, .costo_estimado = 5});
    Fila f = db->obtener_servicio(id).value();
    EXPECT_EQ(f.texto(QStringLiteral("nombre")), QStringLiteral("Corte de uñas"));
    EXPECT_EQ(f.texto(QStringLiteral("categoria")), QStringLiteral("Estética"));
    EXPECT_EQ(f.entero(QStringLiteral("duracion_minutos")), 15);
    EXPECT_DOUBLE_EQ(f.real(QStringLiteral("comision_porcentaje")), 20);
    EXPECT_DOUBLE_EQ(f.real(QStringLiteral("costo_estimado")), 5);
    EXPECT_EQ(f.entero(QStringLiteral("es_ejemplo")), 1);

    EXPECT_EQ(mensaje_de([&] { db->editar_servicio(id, QStringLiteral("Corte"), 0.0); }),
              QStringLiteral("El precio del servicio debe ser mayor a cero."));
    // Options left out of an edit go back to their defaults, so duration and commission drop to 0
    // here. A blank category becomes NULL, whereas a doctor's missing speciality is kept as an
    // empty text. The example mark isn't touched.
    db->editar_servicio(id, QStringLiteral("Corte"), 95.0, {.categoria = QStringLiteral("  ")});
    f = db->obtener_servicio(id).value();
    EXPECT_TRUE(f.es_nulo(QStringLiteral("categoria")));
    EXPECT_EQ(f.entero(QStringLiteral("duracion_minutos")), 0);
    EXPECT_DOUBLE_EQ(f.real(QStringLiteral("comision_porcentaje")), 0);
    EXPECT_DOUBLE_EQ(f.real(QStringLiteral("costo")), 95);
    EXPECT_EQ(f.entero(QStringLiteral("es_ejemplo")), 1);

    EXPECT_EQ(columna(db->buscar_servicios(QStringLiteral("COR")), "nombre"), QStringList{QStringLiteral("Corte")});
    // The service leaves the searches but stays readable by id, and no audit entry is written.
    db->eliminar_servicio(id);
    EXPECT_TRUE(db->buscar_servicios(QStringLiteral("cor")).isEmpty());
    EXPECT_EQ(db->obtener_servicio(id)->entero(QStringLiteral("activo")), 0);
    EXPECT_TRUE(entradas_auditoria(*db).isEmpty());
}

TEST_F(Catalogos, ServiciosVendidosYComisiones) {
    // One service pays commission and the other doesn't, so the two reports can be told apart:
    // both services were sold, but just this one earns anything.
    const qint64 bano = db->agregar_servicio(QStringLiteral("Baño"), 200.0, {.comision_porcentaje = 10});
    const qint64 consulta = db->agregar_servicio(QStringLiteral("Consulta"), 300.0);
    const qint64 v1 = venta(QStringLiteral("2025-03-01 10:00:00"));
    // The line carries an older name than the catalogue. Sales are grouped by service id and shown
    // under the current name, so these three units join the later ones.
    linea(v1, bano, QStringLiteral("Baño viejo nombre"), 3, 540.0, 20.0, QStringLiteral("ana"));
    linea(v1, consulta, QStringLiteral("Consulta"), 1, 300.0, 0.0, QStringLiteral("ana"));
    // A line without a service id belongs to neither report, even though it has an attending
    // employee.
    linea(v1, std::nullopt, QStringLiteral("Consulta médica - Dr. X"), 1, 250.0, 0.0, QStringLiteral("ana"));
    const qint64 v2 = venta(QStringLiteral("2025-03-02 09:00:00"));
    linea(v2, bano, QStringLiteral("Baño"), 1, 200.0, 20.0, QStringLiteral("luis"));
    linea(v2, bano, QStringLiteral("Baño"), 1, 200.0, 20.0);  // no attending employee: no commission
    conexion_de(*db).commit();

    Filas vendidos = db->servicios_vendidos();
    ASSERT_EQ(vendidos.size(), 2);
    EXPECT_EQ(vendidos[0].texto(QStringLiteral("nombre")), QStringLiteral("Baño"));
    // Units are added up, not lines: 3 + 1 + 1 = 5. The income is 540 + 200 + 200 = 940, and the
    // cost is 5 units at 20 each, 100.
    EXPECT_EQ(vendidos[0].entero(QStringLiteral("veces")), 5);
    EXPECT_DOUBLE_EQ(vendidos[0].real(QStringLiteral("ingreso")), 940.0);
    EXPECT_DOUBLE_EQ(vendidos[0].real(QStringLiteral("costo")), 100.0);
    EXPECT_EQ(vendidos[1].texto(QStringLiteral("nombre")), QStringLiteral("Consulta"));

    // The first employee earns 10 percent of 540, that is 54. Their other service pays no
    // commission, so it counts neither as a service nor in the amount sold.
    Filas com = db->comisiones_por_empleado();
    ASSERT_EQ(com.size(), 2);
    EXPECT_EQ(com[0].texto(QStringLiteral("empleado")), QStringLiteral("ana"));
    EXPECT_EQ(com[0].entero(QStringLiteral("servicios")), 1);  // one line of quantity 3
    EXPECT_DOUBLE_EQ(com[0].real(QStringLiteral("vendido")), 540.0);
    EXPECT_DOUBLE_EQ(com[0].real(QStringLiteral("comision")), 54.0);
    EXPECT_EQ(com[1].texto(QStringLiteral("empleado")), QStringLiteral("luis"));

    // Today's percentage applies to the past too.
    db->editar_servicio(bano, QStringLiteral("Baño"), 200.0, {.comision_porcentaje = 50});
    // The range covers the first day up to its last second, which leaves out the second employee.
    // At the new 50 percent, the old sale of 540 now gives 270.
    com = db->comisiones_por_empleado({.desde = QStringLiteral("2025-03-01 00:00:00"), .hasta = QStringLiteral("2025-03-01 23:59:59")});
    ASSERT_EQ(com.size(), 1);
    EXPECT_DOUBLE_EQ(com[0].real(QStringLiteral("comision")), 270.0);

    // A bare day as the upper bound ends before that day's first sale.
    vendidos = db->servicios_vendidos({.hasta = QStringLiteral("2025-03-02")});
    ASSERT_EQ(vendidos.size(), 2);
    // Both services are still listed from the first day's sale, but the two units of the second
    // day are gone.
    EXPECT_EQ(vendidos[0].entero(QStringLiteral("veces")), 3);
    // As a lower bound, a bare day takes in the whole day, because its text sorts before any time
    // on that date. Two units remain: one attended and one not.
    vendidos = db->servicios_vendidos({.desde = QStringLiteral("2025-03-02")});
    ASSERT_EQ(vendidos.size(), 1);
    EXPECT_EQ(vendidos[0].entero(QStringLiteral("veces")), 2);
    EXPECT_TRUE(db->servicios_vendidos({.desde = QStringLiteral("2025-04-01")}).isEmpty());
}

TEST_F(Catalogos, ElServicioRechazaTextosMasLargosDeLoQueSeMuestra) {
    // The limit is 100 characters after trimming: the second row is 102 long as typed and passes,
    // while 101 letters fail.
    const struct {
        QString nombre, categoria, esperado;
    } casos[] = {
        {QString(100, u's'), QString(100, u'c'), SIN_ERROR},
        {QStringLiteral(" ") + QString(100, u't') + QStringLiteral(" "), QString(), SIN_ERROR},
        {QString(101, u's'), QString(), largo_de_mas("Nombre del servicio", 100)},
        {QStringLiteral("Baño"), QString(101, u'c'), largo_de_mas("Categoría", 100)},
    };
    // A service that exists beforehand, so each row can be tried as an edit as well as an
    // insertion.
    const qint64 existente = db->agregar_servicio(QStringLiteral("Consulta"), 100.0);
    for (const auto& c : casos) {
        EXPECT_EQ(mensaje_de([&] { db->agregar_servicio(c.nombre, 50.0, {.categoria = c.categoria}); }), c.esperado)
            << c.nombre.size();
        EXPECT_EQ(mensaje_de([&] { db->editar_servicio(existente, c.nombre, 50.0, {.categoria = c.categoria}); }),
                  c.esperado)
            << c.nombre.size();
    }
    // The initial service plus the two accepted insertions; edits add no rows.
    EXPECT_EQ(db->listar_servicios().size(), 3);
    // The last accepted edit was the trimmed name of the second row. The refused edits that
    // followed left it in place.
    EXPECT_EQ(db->obtener_servicio(existente)->texto(QStringLiteral("nombre")), QString(100, u't'));
}
