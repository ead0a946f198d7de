/*
 * Checks the sample data a new user can load, in three stages: the constant lists themselves, the
 * load into the database, and the removal. The lists are held to fixed counts and patterns, and
 * later tests lean on those by taking entries by position. Loaded rows carry es_ejemplo = 1, and
 * the removal goes by that mark, so rows entered by users stay even under the same names. A sample
 * row that is edited or in use is kept too, together with the rows it needs, and plan_bd_ejemplo
 * must announce the same numbers that eliminar_bd_ejemplo then returns.
 */
#include "store/acceso_conexion.h"
#include "comun/auditoria_prueba.h"
#include "comun/bd_temporal.h"
#include "store/datos_ejemplo.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace datos_ejemplo;

namespace {

// Fixture with a fresh store per test; the sample is not loaded until a test asks for it.
class DatosEjemplo : public BdTemporal {
protected:
    // Runs a query for a single number. It serves for counts, and also for ids and flags such as
    // activo.
    qint64 contar(const QString& sql, const QVariantList& p = {}) { return conexion_de(*db).escalar(sql, p).toLongLong(); }
};

// True when the next day is the first of a month, so month lengths and leap years need no table:
// 2028-02-29 passes and 2028-02-28 does not. A text that doesn't parse gives an invalid date and
// so false.
bool es_fin_de_mes(const QString& fecha) {
    const QDate d = QDate::fromString(fecha, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() && d.addDays(1).day() == 1;
}

}  // namespace

TEST(ListasDeEjemplo, SiguenLaFormaDelCatalogo) {
    // The sizes are asserted first because the code below indexes by position; especies_esperadas,
    // for one, has exactly five entries for the five clients.
    ASSERT_EQ(PROVEEDORES_EJEMPLO.size(), 5);
    ASSERT_EQ(PRODUCTOS_EJEMPLO.size(), 28);
    ASSERT_EQ(CLIENTES_EJEMPLO.size(), 5);
    ASSERT_EQ(MASCOTAS_EJEMPLO.size(), 7);
    ASSERT_EQ(DOCTORES_EJEMPLO.size(), 2);
    ASSERT_EQ(SERVICIOS_EJEMPLO.size(), 17);

    const QRegularExpression diez(QStringLiteral("^[0-9]{10}$"));
    // Counts the words of a name, ignoring repeated blanks. The sample people have three.
    const auto palabras = [](const QString& t) { return t.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(); };
    int sin_notas = 0;
    QStringList nombres_proveedor;
    for (const auto& p : PROVEEDORES_EJEMPLO) {
        EXPECT_EQ(palabras(p.contacto), 3) << p.contacto.toStdString();
        EXPECT_TRUE(diez.match(p.telefono).hasMatch());
        EXPECT_TRUE(p.correo.contains(QLatin1Char('@')));
        sin_notas += p.notas.isEmpty() ? 1 : 0;
        // Kept in list order, so that the index of a name is the supplier's position used in the
        // table below.
        nombres_proveedor << p.nombre;
    }
    EXPECT_EQ(sin_notas, 2);

    // Code group -> (category, products, suppliers by position in the list with their counts).
    struct Grupo {
        QString categoria;
        int productos;
        // Supplier position, counted from 0, to the number of products of this group it supplies.
        QMap<int, int> por_proveedor;
    };
    // The product counts add up to the 28 asserted above: 4 + 3 + 2 + 2 + 3 + 5 + 3 + 3 + 3. A
    // product moved to another group or supplier therefore has to be changed here as well.
    const QMap<QString, Grupo> grupos = {
        {QStringLiteral("AP"), {QStringLiteral("Antiparasitario"), 4, {{0, 3}, {1, 1}}}},
        {QStringLiteral("AB"), {QStringLiteral("Antibiótico"), 3, {{1, 2}, {0, 1}}}},
        {QStringLiteral("AI"), {QStringLiteral("Antiinflamatorio"), 2, {{1, 2}}}},
        {QStringLiteral("CT"), {QStringLiteral("Anestésico"), 2, {{1, 2}}}},
        {QStringLiteral("BV"), {QStringLiteral("Vacuna"), 3, {{2, 3}}}},
        {QStringLiteral("AL"), {QStringLiteral("Alimento"), 5, {{3, 5}}}},
        {QStringLiteral("HG"), {QStringLiteral("Higiene"), 3, {{3, 2}, {0, 1}}}},
        {QStringLiteral("AC"), {QStringLiteral("Accesorio"), 3, {{3, 3}}}},
        {QStringLiteral("MC"), {QStringLiteral("Material de curación"), 3, {{4, 3}}}},
    };
    QMap<QString, int> por_grupo;
    QMap<QString, QMap<int, int>> proveedores_por_grupo;
    QSet<QString> codigos;
    // Last batch number seen. It runs across the whole list, not within a group, and only products
    // with an expiry date advance it.
    int lote_anterior = 0;
    const QRegularExpression codigo(QStringLiteral("^([A-Z]{2})-([0-9]{3})$"));
    const QRegularExpression lote(QStringLiteral("^[A-Z]{2}([0-9]{4})$"));
    for (const auto& p : PRODUCTOS_EJEMPLO) {
        const auto m = codigo.match(p.codigo);
        ASSERT_TRUE(m.hasMatch()) << p.codigo.toStdString();
        const QString g = m.captured(1);
        // Stops at an unknown group, because the checks below read the group's entry and would
        // compare against an empty one.
        ASSERT_TRUE(grupos.contains(g)) << p.codigo.toStdString();
        // The counter starts at 0 and is raised before comparing, so the first AP product must be
        // AP-001 and the next AP-002. Products of a group have to be listed in that order without
        // gaps; groups may be interleaved.
        EXPECT_EQ(m.captured(2).toInt(), ++por_grupo[g]) << p.codigo.toStdString();  // numbered from 001
        EXPECT_EQ(p.categoria, grupos[g].categoria);
        EXPECT_FALSE(codigos.contains(p.codigo));
        codigos.insert(p.codigo);
        // Strictly greater: no sample product sells at cost or below.
        EXPECT_GT(p.precio_venta, p.precio_costo) << p.codigo.toStdString();
        EXPECT_GE(p.precio_costo, 3.5);
        EXPECT_LE(p.precio_costo, 480);
        EXPECT_GE(p.precio_venta, 8);
        EXPECT_LE(p.precio_venta, 760);
        EXPECT_GE(p.stock, 4);
        EXPECT_LE(p.stock, 200);
        EXPECT_GE(p.stock_minimo, 2);
        EXPECT_LE(p.stock_minimo, 50);
        // Checked in both directions: CT products must be controlled, and no product outside CT
        // may be.
        EXPECT_EQ(p.es_controlado, g == QLatin1String("CT")) << p.codigo.toStdString();
        // Exactly the products without expiry have no batch; batches are numbered in sequence.
        EXPECT_EQ(p.fecha_vencimiento.isEmpty(), p.lote.isEmpty()) << p.codigo.toStdString();
        if (!p.fecha_vencimiento.isEmpty()) {
            // Expiry dates are always the last day of a month.
            EXPECT_TRUE(es_fin_de_mes(p.fecha_vencimiento)) << p.fecha_vencimiento.toStdString();
            const int anio = p.fecha_vencimiento.left(4).toInt();
            EXPECT_TRUE(anio >= 2027 && anio <= 2029);
            const auto l = lote.match(p.lote);
            ASSERT_TRUE(l.hasMatch()) << p.lote.toStdString();
            // Only the digits count here; the two letters may change from product to product. The
            // load test finds 10 of the 28 products without expiry, so the batches run from 0001
            // to 0018.
            EXPECT_EQ(l.captured(1).toInt(), ++lote_anterior);
        }
        // A supplier name missing from the list gives -1, and the assertion below stops before
        // that is counted as a position.
        const int prov = static_cast<int>(nombres_proveedor.indexOf(p.proveedor_nombre));
        ASSERT_GE(prov, 0) << p.proveedor_nombre.toStdString();
        ++proveedores_por_grupo[g][prov];
        if (g == QLatin1String("BV")) {
            EXPECT_EQ(p.tipo_producto, QStringLiteral("Biológico"));
        }
        // These rules go one way: food and accessories never expire, but other groups may have
        // products without expiry too. The 5 foods and 3 accessories make 8 of the 10 such
        // products.
        if (g == QLatin1String("AL")) {
            EXPECT_TRUE(p.fecha_vencimiento.isEmpty());
        }
        if (g == QLatin1String("AC")) {
            EXPECT_TRUE(p.fecha_vencimiento.isEmpty());
        }
        if (p.tipo_producto == QLatin1String("Accesorio")) {
            EXPECT_TRUE(p.fecha_vencimiento.isEmpty());
        }
    }
    // Compared only after the whole list has been read. value() gives 0 or an empty map for a
    // group that never appeared, so a missing group fails, and so does an extra supplier in one.
    for (auto it = grupos.cbegin(); it != grupos.cend(); ++it) {
        EXPECT_EQ(por_grupo.value(it.key()), it->productos) << it.key().toStdString();
        EXPECT_EQ(proveedores_por_grupo.value(it.key()), it->por_proveedor) << it.key().toStdString();
    }

    QList<int> descuentos;
    int sin_correo = 0;
    for (const auto& c : CLIENTES_EJEMPLO) {
        EXPECT_EQ(palabras(c.nombre), 3);
        EXPECT_TRUE(diez.match(c.telefono).hasMatch());
        descuentos << c.descuento;
        sin_correo += c.correo.isEmpty() ? 1 : 0;
    }
    // Sorted so that only the set of discounts is fixed, not which client has which.
    std::sort(descuentos.begin(), descuentos.end());
    EXPECT_EQ(descuentos, (QList<int>{0, 0, 0, 5, 10}));
    EXPECT_EQ(sin_correo, 1);

    // The species of each client's pets, by the client's position. They add up to 2 + 2 + 1 + 1 +
    // 1 = 7, the whole pet list, so no pet can name an owner outside the client list.
    const QStringList especies_esperadas[] = {{QStringLiteral("Gato"), QStringLiteral("Perro")},
                                              {QStringLiteral("Perro"), QStringLiteral("Perro")},
                                              {QStringLiteral("Ave")},
                                              {QStringLiteral("Perro")},
                                              {QStringLiteral("Conejo")}};
    int chips = 0, alergias = 0;
    for (int i = 0; i < CLIENTES_EJEMPLO.size(); ++i) {
        QStringList especies;
        for (const auto& m : MASCOTAS_EJEMPLO)
            if (m.duenio == CLIENTES_EJEMPLO[i].nombre) especies << m.especie;
        // Sorted to match the expected lists whatever the order of the pets.
        especies.sort();
        EXPECT_EQ(especies, especies_esperadas[i]) << i;
    }
    for (const auto& m : MASCOTAS_EJEMPLO) {
        EXPECT_TRUE(m.sexo == QLatin1String("Macho") || m.sexo == QLatin1String("Hembra"));
        const QDate nacio = QDate::fromString(m.fecha_nacimiento, QStringLiteral("yyyy-MM-dd"));
        // The year range also catches a date typed in another format, since that gives an invalid
        // date.
        EXPECT_TRUE(nacio.isValid() && nacio.year() >= 2016 && nacio.year() <= 2025);
        EXPECT_GE(m.peso_kg, 0.04);
        EXPECT_LE(m.peso_kg, 32.5);
        if (!m.microchip.isEmpty()) {
            ++chips;
            // Only dogs carry a chip in the sample, and its number has 15 digits.
            EXPECT_EQ(m.especie, QStringLiteral("Perro"));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{15}$")).match(m.microchip).hasMatch());
        }
        alergias += m.alergias.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(chips, 2);
    EXPECT_EQ(alergias, 2);
    for (const auto& d : DOCTORES_EJEMPLO) {
        EXPECT_EQ(palabras(d.nombre_completo), 3);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{8}$")).match(d.cedula).hasMatch());
    }
}

TEST_F(DatosEjemplo, CargaTodoMarcadoYEnlazado) {
    db->cargar_bd_ejemplo();
    // The expected rows per table, the same sizes the list test asserts.
    const struct {
        const char* tabla;
        qint64 filas;
    } tablas[] = {{"productos", 28}, {"proveedores", 5}, {"clientes", 5}, {"mascotas", 7}, {"doctores", 2}, {"servicios", 17}};
    for (const auto& t : tablas) {
        const QString tabla = QString::fromLatin1(t.tabla);
        // Fixed table names from this test, never user text.
        EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM ") + tabla), t.filas) << t.tabla;
        // The same number again with the two flags: no row was loaded inactive or without the
        // sample mark. A row without the mark would be taken for a user's own and never removed.
        EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM ") + tabla + QStringLiteral(" WHERE activo = 1 AND es_ejemplo = 1")),
                  t.filas)
            << t.tabla;
    }
    // The inner join drops a product whose proveedor_id points nowhere, so reaching 28 proves
    // every link. The supplier is held by id alone, with the free text left empty, and the two tax
    // keys stay NULL.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos p JOIN proveedores v ON v.id = p.proveedor_id "
                                    "WHERE p.proveedor = '' AND p.controla_stock = 1 AND p.alerta_stock = 1 "
                                    "AND p.clave_prod_serv IS NULL AND p.clave_unidad IS NULL")),
              28);
    // The same proof for pets: an owner that doesn't exist would lower the count below 7.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM mascotas m JOIN clientes c ON c.id = m.cliente_id")), 7);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM clientes WHERE tiene_tarjeta = 0 AND numero_tarjeta IS NULL "
                                    "AND rfc IS NULL")),
              5);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE es_controlado = 1")), 2);
    // No expiry is NULL; a product without batch keeps the empty text.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE fecha_vencimiento IS NULL AND lote = ''")), 10);
    // Empty optional texts of a pet are stored as no value.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM mascotas WHERE microchip IS NULL")), 5);
    // The other side of the check above: 7 pets less the 2 with a chip leave 5 NULLs, and none of
    // the optional texts may be an empty string instead.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM mascotas WHERE microchip = '' OR alergias = '' OR notas = ''")), 0);
    // A client's empty e-mail is kept as the list holds it.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM clientes WHERE correo = ''")), 1);

    // Ordered by id, which is the order of insertion, so row i can be compared with entry i of the
    // list.
    const Filas servicios = conexion_de(*db).consultar(QStringLiteral("SELECT * FROM servicios ORDER BY id"));
    for (int i = 0; i < servicios.size(); ++i) {
        const Fila& f = servicios[i];
        const ServicioEjemplo& s = SERVICIOS_EJEMPLO[i];
        EXPECT_EQ(f.texto(QStringLiteral("nombre")), s.nombre);
        EXPECT_EQ(f.texto(QStringLiteral("categoria")), s.categoria);
        EXPECT_DOUBLE_EQ(f.real(QStringLiteral("costo")), s.costo);
        EXPECT_EQ(f.entero(QStringLiteral("duracion_minutos")), s.duracion_minutos);
        // Commission and estimated cost are compared as well as the price, so a swap of two
        // numeric columns in the insert would show.
        EXPECT_DOUBLE_EQ(f.real(QStringLiteral("comision_porcentaje")), s.comision_porcentaje);
        EXPECT_DOUBLE_EQ(f.real(QStringLiteral("costo_estimado")), s.costo_estimado);
    }
    // Pins the first entry by name, since other tests take SERVICIOS_EJEMPLO[0] as a service to
    // sell or to copy.
    EXPECT_EQ(servicios.first().texto(QStringLiteral("nombre")), QStringLiteral("Consulta general"));
    // The sample keeps a free follow-up, which the service form cannot save unchanged.
    const Fila revision = conexion_de(*db).consultar_uno(
        QStringLiteral("SELECT * FROM servicios WHERE nombre = 'Revisión de seguimiento'")).value();
    // The load stores a price of zero although editing refuses it, so passing sample services
    // through the form's validation would break the load.
    EXPECT_EQ(revision.real(QStringLiteral("costo")), 0.0);
    // Saves the row with its own name and price, which is what an unchanged form would send, and
    // expects the rule on prices to refuse it.
    try {
        db->editar_servicio(revision.entero(QStringLiteral("id")), revision.texto(QStringLiteral("nombre")),
                            revision.real(QStringLiteral("costo")));
        FAIL() << "a free service was saved";
    } catch (const ErrorValidacion& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("El precio del servicio debe ser mayor a cero."));
    }
    // Priced by the day, so it has no length in minutes and keeps 0.
    EXPECT_EQ(contar(QStringLiteral("SELECT duracion_minutos FROM servicios WHERE nombre = 'Hospitalización (por día)'")), 0);
}

TEST_F(DatosEjemplo, UnaSegundaCargaSeRechazaEntera) {
    db->cargar_bd_ejemplo();
    try {
        // The same codes are inserted again and meet the UNIQUE constraint. The engine's error
        // must come out, not be swallowed as "already loaded".
        db->cargar_bd_ejemplo();
        FAIL() << "the sample was loaded twice";
    } catch (const ErrorIntegridad& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("UNIQUE")));
    }
    // The failed load must close its transaction, or later work would join it. The counts below
    // stay at one load: 5 suppliers, not 10.
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM proveedores")), 5);
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos")), 28);
}

TEST_F(DatosEjemplo, UnaCargaFallidaNoDejaNada) {
    // A user's product holding the last sample code makes the load fail late.
    db->agregar_producto(PRODUCTOS_EJEMPLO.last().codigo, QStringLiteral("Venda propia"), QString(), QString(), 1, 2, 3,
                         1, QString(), QString(), QString());
    // The conflict comes at the last product, when many sample rows are already written, so this
    // shows that the load is one transaction and not one per table.
    EXPECT_THROW(db->cargar_bd_ejemplo(), ErrorIntegridad);
    for (const char* tabla : {"proveedores", "clientes", "mascotas", "doctores", "servicios"})
        EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(tabla)), 0) << tabla;
    // The one product left is the user's own; the sample products inserted before the conflict are
    // gone.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos")), 1);
}

TEST_F(DatosEjemplo, LaRemocionNoTocaLoQueCapturaronLosUsuarios) {
    db->cargar_bd_ejemplo();
    // The product that will have a sale. Its supplier must stay with it, which is why one supplier
    // is missing from the removed ones below.
    const qint64 vendido = contar(QStringLiteral("SELECT id FROM productos WHERE codigo = 'AB-001'"));
    // This client owns two sample pets and gets a pet of the user's below, so the client must stay
    // while the sample pets go.
    const qint64 duenio = contar(QStringLiteral("SELECT id FROM clientes WHERE nombre = ?"), {CLIENTES_EJEMPLO[0].nombre});
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total) VALUES ('2026-01-05 12:00:00', 160, 85)"));
    // The last id still belongs to the sale inserted just before. An insert placed between the two
    // would tie this line to the wrong sale.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, producto_id, nombre_producto, cantidad, "
                                     "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, 'Amoxicilina', 1, 160, 85, 160)"),
                      {conexion_de(*db).ultimo_id(), vendido});
    // Rows the users entered, some with the very names of sample rows.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO mascotas (cliente_id, nombre, especie) VALUES (?, 'Nube', 'Gato')"), {duenio});
    // Read at once, because the next insert changes the last id.
    const qint64 mascota_usuario = conexion_de(*db).ultimo_id();
    // Same name as a sample client but without the mark: the removal must go by es_ejemplo and not
    // by name.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono) VALUES (?, '4420000000')"),
                      {CLIENTES_EJEMPLO[1].nombre});
    // The direct inserts opened a transaction, and it is ended before the store's own methods are
    // used.
    conexion_de(*db).commit();
    db->agregar_producto(QStringLiteral("PROPIO-1"), PRODUCTOS_EJEMPLO[0].nombre, QString(), QString(), 1, 2, 3, 1,
                         QString(), QString(), QString());
    db->agregar_servicio(SERVICIOS_EJEMPLO[0].nombre, 280.0);
    db->agregar_proveedor(PROVEEDORES_EJEMPLO[0].nombre);
    db->agregar_doctor(DOCTORES_EJEMPLO[0].nombre_completo, QString(), QStringLiteral("4420000001"), QStringLiteral("1"));
    // Taken after the setup and just before the removal, so that entries written by the calls
    // above are not counted.
    const auto auditados_antes = entradas_auditoria(*db).size();

    // The counts are rows removed per table. Each is the loaded number less what is held: 28 - 1
    // products, 5 - 1 suppliers, 5 - 1 clients. All 7 sample pets go, even those of the kept
    // client.
    const QMap<QString, int> cuentas = db->eliminar_bd_ejemplo(QStringLiteral("jefa"));
    // Kept: the sold product and its supplier, the owner of the user's pet.
    const QMap<QString, int> esperado = {{QStringLiteral("productos"), 27}, {QStringLiteral("proveedores"), 4},
                                         {QStringLiteral("clientes"), 4},   {QStringLiteral("doctores"), 2},
                                         {QStringLiteral("servicios"), 17}, {QStringLiteral("mascotas"), 7}};
    EXPECT_EQ(cuentas, esperado);

    // The sold product stays active and marked; the other products are gone.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE es_ejemplo = 1")), 1);
    // Being kept means untouched: the product may not be deactivated as a half measure.
    EXPECT_EQ(db->obtener_producto(vendido)->entero(QStringLiteral("activo")), 1);
    // Only active rows are counted, since removed suppliers and clients stay in their tables as
    // inactive rows. One of each is left, held by the sold product and by the user's pet.
    for (const char* tabla : {"proveedores", "clientes"})
        EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(tabla) +
                         QStringLiteral(" WHERE es_ejemplo = 1 AND activo = 1")),
                  1)
            << tabla;
    for (const char* tabla : {"mascotas", "doctores", "servicios"})
        EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(tabla) +
                         QStringLiteral(" WHERE es_ejemplo = 1 AND activo = 1")),
                  0)
            << tabla;
    // Everything the users entered is still active, the pet under a sample owner with its owner.
    for (const char* tabla : {"productos", "proveedores", "clientes", "mascotas", "doctores", "servicios"})
        EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(tabla) +
                         QStringLiteral(" WHERE es_ejemplo = 0 AND activo = 0")),
                  0)
            << tabla;
    // Checked by id, because the names also exist among the sample rows.
    EXPECT_EQ(contar(QStringLiteral("SELECT activo FROM mascotas WHERE id = ?"), {mascota_usuario}), 1);
    EXPECT_EQ(contar(QStringLiteral("SELECT activo FROM clientes WHERE id = ?"), {duenio}), 1);
    // The line of the sale still points at its product, so old sales keep their reference.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM venta_detalle WHERE producto_id = ?"), {vendido}), 1);

    // Products, pets, clients and suppliers are audited under the acting user; vets and services are not.
    QMap<QString, int> acciones;
    // mid() skips the entries that existed before, so only those of the removal are looked at.
    for (const EntradaAuditoria& e : entradas_auditoria(*db).mid(auditados_antes)) {
        ++acciones[e.accion];
        EXPECT_EQ(e.usuario, QStringLiteral("jefa"));
    }
    // The whole map is compared, so an entry for a vet or a service would fail too. The numbers
    // equal the removed rows: one entry per row, not one per table.
    EXPECT_EQ(acciones, (QMap<QString, int>{{QStringLiteral("ELIMINAR_PRODUCTO"), 27},
                                            {QStringLiteral("ELIMINAR_MASCOTA"), 7},
                                            {QStringLiteral("ELIMINAR_CLIENTE"), 4},
                                            {QStringLiteral("ELIMINAR_PROVEEDOR"), 4}}));

    // A second removal finds nothing to take. It still returns the six keys, each with 0, so a
    // caller can list the tables without checking for missing ones.
    QMap<QString, int> ceros = esperado;
    for (auto it = ceros.begin(); it != ceros.end(); ++it) it.value() = 0;
    EXPECT_EQ(db->eliminar_bd_ejemplo(), ceros);
}

TEST_F(DatosEjemplo, LaRemocionConservaLoQueSeEditoOSeUsoYElPlanDiceCuanto) {
    // The clock is fixed before the load so that the appointment below, on 2026-02-10, lies ahead
    // whatever day the test runs.
    reloj::fijar(QDateTime(QDate(2026, 2, 2), QTime(9, 0)));
    db->cargar_bd_ejemplo();
    // Finds a row's id by one column. Table and column are literals from this test put into the
    // text; the value is bound, so names with accents or quotes need no escaping.
    auto id_de = [&](const char* tabla, const char* columna, const QString& valor) {
        return contar(QStringLiteral("SELECT id FROM %1 WHERE %2 = ?").arg(QLatin1String(tabla), QLatin1String(columna)),
                      {valor});
    };
    // Untouched, the whole sample goes.
    for (const PlanEjemplo& p : db->plan_bd_ejemplo()) EXPECT_EQ(p.conservados, 0) << p.clave.toStdString();

    // A sample product edited by hand (its price).
    const ProductoEjemplo& editado = PRODUCTOS_EJEMPLO[0];
    // Only the sale price changes, by 10. The other fields go back as the list has them, supplier
    // included, because that link is what keeps the first supplier.
    db->editar_producto(id_de("productos", "codigo", editado.codigo), editado.codigo, editado.nombre, editado.descripcion,
                        editado.categoria, editado.precio_costo, editado.precio_venta + 10, editado.stock,
                        editado.stock_minimo, editado.fecha_vencimiento, QString(), editado.lote,
                        {.tipo_producto = editado.tipo_producto,
                         .proveedor_id = id_de("proveedores", "nombre", editado.proveedor_nombre)});
    // The three sample vaccines bought from their sample supplier.
    QList<RenglonCompra> vacunas;
    for (const ProductoEjemplo& p : PRODUCTOS_EJEMPLO)
        if (p.codigo.startsWith(QLatin1String("BV-")))
            vacunas.append({.producto_id = id_de("productos", "codigo", p.codigo), .nombre = p.nombre, .cantidad = 2,
                            .costo_unitario = p.precio_costo});
    // Asserted because a changed code prefix would leave the purchase short, and the counts
    // further down would then fail for a reason hard to see.
    ASSERT_EQ(vacunas.size(), 3);
    // Position 2 is the supplier that the list test ties to the three BV products, so the purchase
    // holds one supplier and three products.
    db->registrar_compra(id_de("proveedores", "nombre", PROVEEDORES_EJEMPLO[2].nombre), vacunas, QStringLiteral("jefa"));
    // A sample service sold to a sample client.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, cliente_id) "
                                             "VALUES ('2026-01-05 12:00:00', 300, 0, ?)"),
                              {id_de("clientes", "nombre", CLIENTES_EJEMPLO[2].nombre)});
    // The sale's id is read while the arguments are built, before this insert replaces it as the
    // last id.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, servicio_id, nombre_producto, cantidad, "
                                             "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, ?, 1, 300, 0, 300)"),
                              {conexion_de(*db).ultimo_id(), id_de("servicios", "nombre", SERVICIOS_EJEMPLO[0].nombre),
                               SERVICIOS_EJEMPLO[0].nombre});
    conexion_de(*db).commit();
    // An appointment of another sample client for another sample service.
    db->agendar_cita(CLIENTES_EJEMPLO[3].nombre, id_de("servicios", "nombre", SERVICIOS_EJEMPLO[6].nombre),
                     QStringLiteral("2026-02-10"), QStringLiteral("10:00"),
                     {.cliente_id = id_de("clientes", "nombre", CLIENTES_EJEMPLO[3].nombre)});
    // A stay of the last sample pet, and a shopping list naming a sample food.
    const qint64 internada = contar(QStringLiteral("SELECT id FROM mascotas WHERE nombre = ? AND es_ejemplo = 1"),
                                    {MASCOTAS_EJEMPLO.last().nombre});
    // The stay holds the pet, and the pet in turn holds its owner, although nothing was recorded
    // for that client directly.
    db->internar(internada, {.motivo = QStringLiteral("Observación")});
    const qint64 croqueta = id_de("productos", "codigo", QStringLiteral("AL-001"));
    // A shopping list is enough to hold a product, without any purchase or sale, and through it
    // the fourth supplier.
    db->guardar_lista_compra(QStringLiteral("Semanal"), {{.producto_id = croqueta, .nombre_producto = QStringLiteral("Croqueta"),
                                                          .cantidad = 1}});

    // Kept: products edited (1), bought (3) and listed (1); their suppliers (first, third, fourth); the client
    // with a sale, the one with an appointment and the owner of the pet in the stay; that pet; the sold and
    // booked services. Nothing holds the vets.
    const QMap<QString, std::pair<int, int>> esperado{
        {QStringLiteral("productos"), {23, 5}}, {QStringLiteral("mascotas"), {6, 1}},
        {QStringLiteral("clientes"), {2, 3}},   {QStringLiteral("doctores"), {2, 0}},
        {QStringLiteral("servicios"), {15, 2}}, {QStringLiteral("proveedores"), {2, 3}}};
    // For each table, first the number of rows to remove and then the number kept. The pairs add
    // up to the loaded rows: 23 + 5 = 28 products, 6 + 1 = 7 pets, 15 + 2 = 17 services. A row
    // must fall on exactly one side.
    QMap<QString, std::pair<int, int>> plan;
    // The cast is needed because the size is wider than int and a braced initializer doesn't allow
    // narrowing.
    for (const PlanEjemplo& p : db->plan_bd_ejemplo()) plan.insert(p.clave, {static_cast<int>(p.quitar.size()), p.conservados});
    EXPECT_EQ(plan, esperado);

    // Runs right after the plan with nothing changed between them, so the removal must match what
    // the plan announced.
    const QMap<QString, int> cuentas = db->eliminar_bd_ejemplo(QStringLiteral("jefa"));
    for (auto it = esperado.cbegin(); it != esperado.cend(); ++it)
        EXPECT_EQ(cuentas.value(it.key()), it.value().first) << it.key().toStdString();
    // Now the tables themselves: the sample rows still active are the kept ones, so the returned
    // counts can't hide rows that were left behind or taken in excess.
    for (auto it = esperado.cbegin(); it != esperado.cend(); ++it)
        EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE es_ejemplo = 1 AND activo = 1").arg(it.key())),
                  it.value().second)
            << it.key().toStdString();
    // The counts alone could be right with the wrong row kept, so the pet in the stay and the
    // listed product are checked by id.
    EXPECT_EQ(contar(QStringLiteral("SELECT activo FROM mascotas WHERE id = ?"), {internada}), 1);
    EXPECT_EQ(contar(QStringLiteral("SELECT activo FROM productos WHERE id = ?"), {croqueta}), 1);
    // What was removed is gone for good (products) or inactive; a second run finds only what it keeps.
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM productos WHERE es_ejemplo = 1")), 5);
    // Asking for the plan again proves that keeping is stable: removing the other rows must not
    // free one that was held, nor offer rows already inactive for removal once more.
    for (const PlanEjemplo& p : db->plan_bd_ejemplo()) {
        EXPECT_TRUE(p.quitar.isEmpty()) << p.clave.toStdString();
        EXPECT_EQ(p.conservados, esperado.value(p.clave).second) << p.clave.toStdString();
    }
}
