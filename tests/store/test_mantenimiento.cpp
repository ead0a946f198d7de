// Maintenance: history counts, the history purge, compacting and copying the file.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "store/caja_datos.h"
#include "comun/mensajes.h"
#include "comun/auditoria_prueba.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "store/respaldos.h"

using namespace caja_datos;

namespace {

// Runs the database's maintenance calls against one small shop whose expected numbers can be
// worked out by hand. SetUp builds a sale, a return, a closed shift, a stock entry and rows in
// other tables that name the sale, so each test starts from the same counts and changes only what
// it needs. Tests act through the Database methods, then look past them with direct SQL on the
// same connection to check counts, stock, links, transaction state and key enforcement. Direct
// writes are committed before the method under test runs. The last tests cover compacting,
// copying, sample data and reading the tables of a closed file.
class Mantenimiento : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        fijar(QStringLiteral("2024-08-01 09:00:00"));
        // Counted product: 3 sold, 1 returned -> 2 go back.
        contado = producto(*db, {.nombre = QStringLiteral("Bozal"), .stock = 4, .codigo = QStringLiteral("B-1")});
        // Not counted: never given back.
        libre = producto(*db, {.nombre = QStringLiteral("Aseo"), .stock = 0, .controla_stock = false});
        // Counted, 5 sold.
        sobrado = producto(*db, {.nombre = QStringLiteral("Correa"), .stock = 1});
        // The helper writes the sale without taking its units out of stock, so Bozal still stands
        // at 4 afterwards. The three lines account for the single 3 among the expected history
        // counts.
        venta_id = venta(*db, {.fecha = QStringLiteral("2024-08-01 08:00:00"),
                               .lineas = {{contado, QStringLiteral("Bozal"), 3, 10.0},
                                          {libre, QStringLiteral("Aseo"), 2, 10.0},
                                          {sobrado, QStringLiteral("Correa"), 5, 10.0}}});
        // Returning one unit raises Bozal from 4 to 5 and leaves 3 - 1 = 2 units for the purge to
        // give back.
        db->registrar_devolucion(venta_id, {{contado, QStringLiteral("Bozal"), 1, 10.0}}, QStringLiteral("x"));
        const qint64 t = db->abrir_turno(QStringLiteral("ana"), 100.0);
        db->cerrar_turno(t, 50.0);  // a shortage: one audit row
        // Brings Bozal to 6, the starting stock the purge tests rely on.
        db->registrar_movimiento_inventario(contado, QStringLiteral("ENTRADA"), 1, QString());

        // Rows outside the history that point to the sale.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono) VALUES ('Ana', '5512345678')"));
        // The literal ids 1 here and below work because each parent row is the first in its table;
        // inserting another client, pet or service earlier would shift the links.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO mascotas (cliente_id, nombre, especie) VALUES (1, 'Firulais', 'Perro')"));
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO consultas (mascota_id, fecha, venta_id) VALUES (1, '2024-08-01', ?)"), {venta_id});
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO aplicaciones (mascota_id, tipo, nombre, fecha_aplicacion, venta_id) "
                                         "VALUES (1, 'vacuna', 'Rabia', '2024-08-01', ?)"),
                          {venta_id});
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO internamientos (mascota_id, fecha_ingreso, venta_id) "
                                         "VALUES (1, '2024-08-01 08:00:00', ?)"),
                          {venta_id});
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO servicios (nombre, costo) VALUES ('Baño', 100)"));
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO citas (nombre_cliente, servicio_id, fecha, hora, duracion_minutos, "
                                         "venta_id) VALUES ('Ana', 1, '2024-08-01', '10:00', 30, ?)"),
                          {venta_id});
        // Names both the sale and the product. The purge has to keep this row and clear only its
        // sale, which is what the kept-register counts measure.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO registro_controlados (fecha, venta_id, producto_id, nombre_producto, "
                                         "cantidad) VALUES ('2024-08-01 08:00:00', ?, ?, 'Bozal', 1)"),
                          {venta_id, contado});
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO cobros_terminal (venta_id, fecha, estado, proveedor, monto) "
                                         "VALUES (?, '2024-08-01 08:00:00', 'aprobado', 'stripe', 50)"),
                          {venta_id});
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO cfdis (venta_id, fecha, estado, receptor_rfc, receptor_nombre, total) "
                                         "VALUES (?, '2024-08-01 08:00:00', 'timbrada', 'XAXX010101000', 'Ana', 50)"),
                          {venta_id});
        // Committed before any method under test runs, so that a purge that fails and rolls back
        // takes away only its own work and not this setup.
        conexion_de(*db).commit();
        // The sale and the client are both the first of their kind, so both ledger entries hold
        // the number 1. A purge that cleared entries by number alone, ignoring the operation type,
        // would damage the client's entry too.
        operacion_movil(*db, QStringLiteral("u-venta"), QStringLiteral("venta"), QStringLiteral("aplicada"), venta_id);
        operacion_movil(*db, QStringLiteral("u-cliente"), QStringLiteral("cliente_nuevo"), QStringLiteral("aplicada"), 1);
    }

    // Row ids filled in by SetUp; the tests use them to bind SQL and to read stock.
    qint64 contado = 0, libre = 0, sobrado = 0, venta_id = 0;
};

// Fixes both the order of the tables and the fixture's base counts. They add up to 12 rows, the
// figure the purge tests start from.
TEST_F(Mantenimiento, ContarHistorialEnOrden) {
    const auto c = db->contar_historial();
    // Stops the test on a wrong size, because the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(c.size(), 10);
    QStringList nombres;
    for (const auto& [tabla, n] : c) nombres << tabla;
    EXPECT_EQ(nombres, Database::TABLAS_HISTORIAL);
    const QList<qint64> esperado = {1, 1, 1, 1, 3, 1, 1, 1, 1, 1};
    for (int i = 0; i < c.size(); ++i) EXPECT_EQ(c.at(i).second, esperado.at(i)) << c.at(i).first.toStdString();
}

TEST_F(Mantenimiento, BorrarHistorialDevuelveStockYReiniciaContadores) {
    // With stock at 0, a negative adjustment has nowhere to go, which brings out the lower limit.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET stock = 0 WHERE id = ?"), {sobrado});
    // Hangs on return 1, the one SetUp registered. It also adds a row to the history, so this test
    // erases 12 + 1 = 13 rows where an untouched fixture gives 12.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO devolucion_detalle (devolucion_id, producto_id, nombre_producto, "
                                     "cantidad, precio_unitario, subtotal) VALUES (1, ?, 'Correa', 9, 0, 0)"),
                      {sobrado});  // 5 sold, 9 "returned": adjustment -4 from 0 ends at 0
    conexion_de(*db).commit();
    fijar(QStringLiteral("2024-08-02 09:00:00"));
    const ResultadoBorrarHistorial r = db->borrar_historial({.empleado_usuario = QStringLiteral("admin")});
    EXPECT_EQ(r.borradas, 13);
    ASSERT_EQ(r.conteo.size(), 10);
    EXPECT_EQ(r.conteo.at(0).second, 2);  // devolucion_detalle
    // Aseo is missing because its stock is not controlled, although 2 units were sold. Correa is
    // listed even though its stock ends where it began.
    ASSERT_EQ(r.stock_restaurado.size(), 2);
    EXPECT_EQ(r.stock_restaurado.at(0).producto, QStringLiteral("Bozal"));
    EXPECT_EQ(r.stock_restaurado.at(0).codigo, QStringLiteral("B-1"));
    EXPECT_EQ(r.stock_restaurado.at(0).antes, 6);  // 4 + 1 returned + 1 entered
    // 6 in stock plus 3 sold minus 1 returned gives 8.
    EXPECT_EQ(r.stock_restaurado.at(0).despues, 8);
    EXPECT_EQ(r.stock_restaurado.at(1).producto, QStringLiteral("Correa"));
    EXPECT_EQ(r.stock_restaurado.at(1).codigo, QString());
    EXPECT_EQ(r.stock_restaurado.at(1).antes, 0);
    EXPECT_EQ(r.stock_restaurado.at(1).despues, 0);
    EXPECT_EQ(stock_de(*db, contado), 8);
    EXPECT_EQ(stock_de(*db, sobrado), 0);
    EXPECT_EQ(stock_de(*db, libre), 0);
    EXPECT_EQ(r.controlados_conservados, 1);
    // The whole sentence is compared, so any change of wording or counts shows here. Its "2
    // producto(s)" includes Correa, whose stock stayed at 0.
    EXPECT_EQ(r.detalle,
              QStringLiteral("Se borró el historial de operaciones: 13 registro(s) en 10 tablas (ventas: 1, turnos de caja: 1, "
                             "registros de auditoría: 1). Se devolvió al stock lo vendido en 2 producto(s). Se conservaron 1 "
                             "registro(s) de medicamentos controlados, desligados de su venta."));

    for (const auto& [tabla, n] : db->contar_historial())
        EXPECT_EQ(n, tabla == QLatin1String("auditoria") ? 1 : 0) << tabla.toStdString();
    // The purge empties the audit table as well, so its own entry must be written after that step
    // to be the single one left. It carries the same text that the caller receives.
    EXPECT_EQ(entradas_auditoria(*db), (QList<EntradaAuditoria>{EntradaAuditoria{QStringLiteral("admin"), QStringLiteral("BORRAR_HISTORIAL"), QStringLiteral("sistema"), std::nullopt, r.detalle}}));

    // The keys are enforced again once the purge is over.
    EXPECT_THROW(conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, nombre_producto, cantidad, "
                                                          "precio_unitario, subtotal) VALUES (99, 'x', 1, 1, 1)")),
                 ErrorIntegridad);
    // Ends any transaction the refused insert began, so the later calls start from a clean
    // connection.
    conexion_de(*db).rollback();
    // The helper indexes of the purge do not stay in the file.
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'idx_purga%'")).toLongLong(), 0);
    // Kept rows survive without their sale; the book keeps its row.
    for (const char* t : {"consultas", "aplicaciones", "internamientos", "citas", "registro_controlados"}) {
        EXPECT_EQ(contar(*db, QLatin1String(t)), 1) << t;
        // The table name is put into the text because SQL cannot bind an identifier; the names
        // come from the fixed list above.
        EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE venta_id IS NOT NULL").arg(QLatin1String(t)))
                      .toLongLong(),
                  0)
            << t;
    }
    // The old phone sale's ledger entry no longer names a sale number; other entries keep theirs.
    EXPECT_TRUE(conexion_de(*db).escalar(QStringLiteral("SELECT entidad_id FROM movil_operaciones WHERE uuid = 'u-venta'")).isNull());
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT entidad_id FROM movil_operaciones WHERE uuid = 'u-cliente'")).toLongLong(), 1);

    // Numbers start again from 1, and the new counter sale is no phone sale in the cut.
    const qint64 t = db->abrir_turno(QStringLiteral("ana"), 0.0);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(venta_simple(*db, QStringLiteral("2024-08-02 09:00:00"), 40.0, QStringLiteral("Efectivo"),
                           QStringLiteral("ana")),
              1);
    // The new sale reuses number 1, which the phone sale had before. Had the ledger entry kept
    // that number, this cash could be taken for phone cash, so the purge must clear it before
    // numbering restarts.
    const CorteCaja c = db->calcular_corte_caja(t);
    EXPECT_DOUBLE_EQ(c.ventas_efectivo, 40.0);
    EXPECT_TRUE(c.efectivo_telefono.isEmpty());
}

// Turning restoration off must leave Bozal at 6 instead of 8, give an empty restored list and
// change the middle sentence of the summary.
TEST_F(Mantenimiento, BorrarHistorialSinRestaurarStock) {
    const qint64 antes = stock_de(*db, contado);
    const ResultadoBorrarHistorial r = db->borrar_historial({.restaurar_stock = false});
    EXPECT_TRUE(r.stock_restaurado.isEmpty());
    EXPECT_EQ(stock_de(*db, contado), antes);
    EXPECT_TRUE(r.detalle.contains(QStringLiteral("registros de auditoría: 1). El stock no se modificó. Se conservaron")));
}

TEST_F(Mantenimiento, BorrarHistorialSinControladosNiAuditoriaPrevia) {
    // The register row stays but no longer names a sale. The result then reports 0 kept while the
    // table still holds 1 row: the figure counts rows the purge had to detach, not the size of the
    // register.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE registro_controlados SET venta_id = NULL"));
    conexion_de(*db).commit();
    const ResultadoBorrarHistorial r = db->borrar_historial();
    EXPECT_EQ(r.controlados_conservados, 0);
    EXPECT_TRUE(r.detalle.endsWith(QStringLiteral("No había registros de medicamentos controlados que conservar.")));
    EXPECT_EQ(contar(*db, QStringLiteral("registro_controlados")), 1);
}

TEST_F(Mantenimiento, BorrarHistorialRechazadoConTurnoAbierto) {
    db->abrir_turno(QStringLiteral("ana"), 0.0);
    // Taken after the shift is opened, so the open shift is part of the counts that must not
    // change.
    const auto antes = db->contar_historial();
    const qint64 stock = stock_de(*db, contado);
    // The refusal has to come before anything is erased or restocked; the two checks below compare
    // both with their values from before the call.
    EXPECT_EQ(mensaje_de([&] { db->borrar_historial(); }),
              QStringLiteral("Hay un turno de caja abierto. Ciérralo antes de borrar el historial."));
    EXPECT_EQ(db->contar_historial(), antes);
    EXPECT_EQ(stock_de(*db, contado), stock);
}

TEST_F(Mantenimiento, BorrarHistorialFallidoNoDejaNada) {
    const auto antes = db->contar_historial();
    const qint64 stock = stock_de(*db, contado);
    // Makes the purge fail at its own audit entry, after the audit table has been cleared.
    // RAISE(ABORT) undoes just the failing statement and leaves the transaction open, so restoring
    // the rest depends on the purge rolling back.
    conexion_de(*db).ejecutar_script(QStringLiteral(
        "CREATE TRIGGER falla_auditoria BEFORE INSERT ON auditoria BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"));
    EXPECT_THROW(db->borrar_historial(), ErrorBaseDatos);
    EXPECT_EQ(db->contar_historial(), antes);
    EXPECT_EQ(stock_de(*db, contado), stock);
    // Clearing the sale from kept rows belongs to the same transaction, so the visit must name its
    // sale again.
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM consultas WHERE venta_id IS NOT NULL")).toLongLong(), 1);
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
}

// A row kept outside the history that still names a sale the purge would erase: refused as the
// enforced keys refuse it, nothing erased, the keys on again.
TEST_F(Mantenimiento, BorrarHistorialRechazaUnaReferenciaQueQuedariaSuelta) {
    // A table the purge has no knowledge of, with a real key to the sales. It stands for any
    // reference that the purge does not detach itself.
    conexion_de(*db).ejecutar_script(QStringLiteral(
        "CREATE TABLE notas_de_venta (id INTEGER PRIMARY KEY, texto TEXT, venta_id INTEGER REFERENCES ventas(id));"));
    // A NULL reference never breaks a foreign key, so only the second row can cause the refusal.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO notas_de_venta (texto, venta_id) VALUES ('sin venta', NULL), ('x', ?)"),
                              {venta_id});
    conexion_de(*db).commit();
    const auto antes = db->contar_historial();
    EXPECT_THROW(db->borrar_historial(), ErrorIntegridad);
    EXPECT_EQ(db->contar_historial(), antes);
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);

    // Once that row lets go of its sale, the purge goes through.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE notas_de_venta SET venta_id = NULL"));
    // The purge switches key enforcement, which has no effect while a transaction is open, so this
    // update must be finished first.
    conexion_de(*db).commit();
    // Back to the fixture's 12 rows, as this test adds none to the history tables.
    EXPECT_EQ(db->borrar_historial().borradas, 12);
    EXPECT_EQ(contar(*db, QStringLiteral("notas_de_venta")), 2);
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
}

TEST_F(Mantenimiento, OptimizarDejaSuAuditoriaConfirmada) {
    const qint64 antes = contar(*db, QStringLiteral("auditoria"));
    // VACUUM cannot run inside a transaction, so the method must leave none open around it and
    // still commit its audit entry.
    db->optimizar_bd(QStringLiteral("admin"));
    EXPECT_EQ(contar(*db, QStringLiteral("auditoria")), antes + 1);
    EXPECT_EQ(ultima_entrada_auditoria(*db), (EntradaAuditoria{QStringLiteral("admin"), QStringLiteral("OPTIMIZAR_BD"), QStringLiteral("sistema"), std::nullopt, QStringLiteral("Se optimizó (VACUUM) la base de datos.")}));
    EXPECT_FALSE(conexion_de(*db).en_transaccion());

    // The entry is committed: another connection sees it.
    EXPECT_EQ(contar(*otra_conexion(), QStringLiteral("auditoria")), antes + 1);
}

TEST_F(Mantenimiento, OptimizarCompactaElArchivo) {
    // 2000 values of 200 characters make about 400 kB, close to 100 pages of 4096 bytes,
    // comfortably above the 50 free pages required below.
    for (int i = 0; i < 2000; ++i)
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO config (clave, valor) VALUES (?, ?)"),
                          {QStringLiteral("relleno_%1").arg(i), QString(200, QLatin1Char('x'))});
    conexion_de(*db).commit();
    conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM config WHERE clave LIKE 'relleno_%'"));
    conexion_de(*db).commit();
    // Without free pages to begin with, the final zero would prove nothing, so the test stops
    // here. Deleting rows only puts their pages on the free list; the file does not shrink by
    // itself.
    ASSERT_GT(conexion_de(*db).escalar(QStringLiteral("PRAGMA freelist_count")).toLongLong(), 50);
    db->optimizar_bd(std::nullopt);
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("PRAGMA freelist_count")).toLongLong(), 0);
}

TEST_F(Mantenimiento, RespaldarCopiaYReemplaza) {
    const QString destino = carpeta.filePath(QStringLiteral("copia.db"));
    {
        // The destination already holds something that is not a database, so the copy must replace
        // it whole rather than write into it. The inner block closes the file before the backup
        // starts.
        QFile f(destino);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no es una base de datos, y será reemplazada por completo ...");
    }
    db->respaldar_a(destino);
    {
        // Opened as a database in its own right and compared by history counts and stock; the
        // block closes it again before the next backup.
        Database copia(destino);
        EXPECT_EQ(copia.contar_historial(), db->contar_historial());
        EXPECT_EQ(stock_de(copia, contado), stock_de(*db, contado));
    }
    // A missing folder is an error for the caller to handle, and is not created on the way.
    EXPECT_THROW(db->respaldar_a(carpeta.filePath(QStringLiteral("no/existe/copia.db"))), ErrorOperacional);
}

TEST_F(Mantenimiento, ArchivoAbiertoEsElDeLaConexionYEnMemoriaNinguno) {
    const auto archivo = db->archivo_abierto();
    ASSERT_TRUE(archivo.has_value());
    // Canonical paths are compared because the same file can be spelled differently, for instance
    // through a symbolic link.
    EXPECT_EQ(QFileInfo(*archivo).canonicalFilePath(), QFileInfo(ruta).canonicalFilePath());
    Database memoria(QStringLiteral(":memory:"));
    // An empty result means an open database with no file behind it. A closed one throws instead,
    // so callers can tell the two apart.
    EXPECT_EQ(memoria.archivo_abierto(), std::nullopt);
    db->close();
    EXPECT_THROW(db->archivo_abierto(), ErrorBaseCerrada);
}

TEST_F(Mantenimiento, CuentaLosControladosQueElBorradoConserva) {
    EXPECT_EQ(db->contar_registro_controlados(), 1);
    // This row never had a sale. The count after the purge is 2, so it covers detached rows and
    // rows that had no sale alike.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO registro_controlados (fecha, producto_id, nombre_producto, cantidad) "
                                             "VALUES ('2024-08-01 08:30:00', ?, 'Bozal', 2)"),
                              {contado});
    conexion_de(*db).commit();
    db->borrar_historial();
    EXPECT_EQ(db->contar_registro_controlados(), 2);
}

TEST_F(Mantenimiento, DatosDeEjemploActivosPorTablaEnOrden) {
    db->cargar_bd_ejemplo();
    const auto cuenta = db->contar_datos_ejemplo();
    QStringList tablas;
    for (const auto& [t, n] : cuenta) {
        tablas << t;
        // Recounts each table with direct SQL, so the method is checked against the data and not
        // against fixed numbers that change with the sample set.
        EXPECT_EQ(n, conexion_de(*db)
                         .escalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE es_ejemplo = 1 AND activo = 1").arg(t))
                         .toLongLong());
    }
    EXPECT_EQ(tablas, (QStringList{"productos", "proveedores", "clientes", "doctores", "servicios"}));
    const qint64 productos = cuenta[0].second;
    // At least two are needed so that the count is still above zero after one product is made
    // inactive.
    ASSERT_GT(productos, 1);
    // An inactive sample row and a row of the clinic's own do not count.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = (SELECT MIN(id) FROM productos "
                                             "WHERE es_ejemplo = 1)"));
    conexion_de(*db).commit();
    EXPECT_EQ(db->contar_datos_ejemplo()[0].second, productos - 1);
    db->eliminar_bd_ejemplo();
    for (const auto& [t, n] : db->contar_datos_ejemplo()) EXPECT_EQ(n, 0) << t.toStdString();
}

TEST_F(Mantenimiento, TablasDeUnArchivoSinTocarlo) {
    // The file is read by path alone, so the test's own connection is closed first.
    db->close();
    const QStringList tablas = respaldos::tablas_del_archivo(ruta);
    for (const char* t : {"ventas", "empleados", "productos", "auditoria"}) EXPECT_TRUE(tablas.contains(t)) << t;

    const QString texto = carpeta.filePath(QStringLiteral("notas.db"));
    {
        QFile f(texto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // About 5100 bytes, well beyond the 100-byte header by which SQLite recognises its files,
        // so the refusal comes from the content and not from a file that is too short.
        f.write(QByteArray("Esto es un archivo de texto, no una base de datos.\n").repeated(100));
    }
    try {
        respaldos::tablas_del_archivo(texto);
        // Reached only if nothing was thrown. A try block is used because both the message and its
        // detail are examined.
        ADD_FAILURE() << "a text file was read as a database";
    } catch (const ErrorOperacional& e) {
        // The cause in Spanish, the engine's words as the detail.
        EXPECT_EQ(e.mensaje(), QStringLiteral("El archivo no es una base de datos. Elige una copia de la base de datos (un "
                                              "archivo .db que haya hecho este sistema).\n\nDetalle: file is not a database"));
        EXPECT_EQ(e.detalle(), QStringLiteral("file is not a database"));
    }
    // Read-only: a missing file is not created.
    const QString falta = carpeta.filePath(QStringLiteral("falta.db"));
    // SQLite normally creates a missing file when it opens one, so a mistyped path could pass for
    // an empty database; here it must fail and leave nothing on disk.
    EXPECT_THROW(respaldos::tablas_del_archivo(falta), ErrorOperacional);
    EXPECT_FALSE(QFileInfo::exists(falta));
}

}  // namespace
