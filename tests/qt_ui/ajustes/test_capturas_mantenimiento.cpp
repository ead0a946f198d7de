// Pictures of the maintenance windows in both themes; written only when VET_CAPTURAS names a folder.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_capturas.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/ajustes/apariencia_qt.h"
#include "qt_ui/ajustes/mantenimiento_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/acceso_conexion.h"
#include "store/caja_datos.h"
#include "store/rutas.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Seeds one database and one backup folder, then photographs the purge window (at rest and while
// compacting) and the delete-history window (with every warning, then with the shift closed) in
// the light and the dark theme. The data is written once and nothing in the loop deletes it, so
// both themes draw the same counts.
TEST_F(BdTemporal, CapturasDelMantenimiento) {
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    rutas::fijar_base(carpeta.path());
    // The guard must live to the end of the test: while it does, message boxes stay shut, so the
    // click on optimizar below can't leave the run waiting for somebody to press OK.
    auto silencio = dialogos_qt::silenciar(true);
    // The clock is set three days after the seeded sales and later than both backup names, so the
    // pictures don't change with the day the test runs.
    reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
    QDir().mkpath(rutas::RESPALDOS_DIR());
    // Two files of 700,000 filler bytes each, 1.4 MB together. They have backup names but are not
    // databases, so they serve to be listed and measured, not opened.
    for (const char* nombre : {"respaldo_20240301_080000.db", "respaldo_20240302_080000.db"}) {
        QFile f(rutas::RESPALDOS_DIR() + "/" + nombre);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(700000, 'x'));
    }
    // The id is kept because the sales, the controlled-drug rows, the return and the stock
    // movement below must all point at this same product.
    const qint64 bozal = caja_datos::producto(*db, {.nombre = "Bozal", .stock = 4});
    // Each sale has a product line of 10 and a consultation line of 300 with an empty product id,
    // 310 in total. That is the amount the invoice and the card charge of sale 1 repeat further
    // down.
    for (int i = 0; i < 12; ++i)
        caja_datos::venta(*db, {.fecha = "2024-03-01 10:00:00", .lineas = {{bozal, "Bozal", 1, 10.0}, {{}, "Consulta", 1, 300.0}}});
    // These rows name sale 1, the first id in a new database, so they have to come after the
    // sales.
    for (int i = 0; i < 3; ++i)
        conexion_de(*db).ejecutar("INSERT INTO registro_controlados (fecha, venta_id, producto_id, nombre_producto, "
                                  "cantidad) VALUES ('2024-03-01 10:00:00', 1, ?, 'Bozal', 1)",
                                  {bozal});
    // Written straight into the table, already in its stamped state, so the warning about stamped
    // invoices appears without any invoicing service being called.
    conexion_de(*db).ejecutar("INSERT INTO cfdis (venta_id, fecha, estado, receptor_rfc, receptor_nombre, total) "
                              "VALUES (1, '2024-03-01 10:00:00', 'timbrada', 'XAXX010101000', 'Ana', 310)");
    // Every history table has rows, as in a clinic's file: the tallest count.
    conexion_de(*db).ejecutar("INSERT INTO cobros_terminal (venta_id, fecha, estado, proveedor, monto) "
                              "VALUES (1, '2024-03-01 10:00:00', 'aprobado', 'stripe', 310)");
    // The statements above went through the bare connection; they are committed before the
    // Database methods below do their own writes.
    conexion_de(*db).commit();
    // Returns the one Bozal sold in sale 1, at the price it was sold for, so the sale must already
    // exist.
    db->registrar_devolucion(1, {{bozal, "Bozal", 1, 10.0}}, "No le quedó");
    db->registrar_movimiento_inventario(bozal, "ENTRADA", 5, QString());
    // A whole shift, in the order it needs: open, move cash, close. turno_abierto() is
    // dereferenced to get the id, so it may only be called this way while a shift is open.
    db->abrir_turno("ana", 100.0);
    db->registrar_movimiento_caja("ENTRADA", 50.0, "Cambio", QStringLiteral("ana"));
    db->cerrar_turno(db->turno_abierto()->entero("id"), 100.0);
    db->registrar_auditoria("ana", "PRUEBA", "sistema", std::nullopt, "x");

    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        // The background is the parent of the windows below. They live on the stack in inner
        // blocks, so they are destroyed first; a parent that died earlier would try to delete them
        // itself.
        auto fondo = capturas::fondo(oscuro);
        {
            DialogoDepurar d(fondo.get(), *db);
            ASSERT_TRUE(capturas::guardar(fondo.get(), &d, "depurar" + tema));
            // While compacting: drawn before its answer is let in.
            d.ui.optimizar->click();
            // No events are processed between the click and the grab, so the end of the work can't
            // be delivered yet and the busy state is what gets drawn. The loop after the grab then
            // runs events until the window is free, so it isn't destroyed in the middle of its
            // work.
            ASSERT_TRUE(d.ocupado());
            ASSERT_TRUE(d.grab().save(QDir(capturas::carpeta()).filePath("depurar_optimizando" + tema + ".png")));
            while (d.ocupado()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // Every warning: an open shift, three controlled-drug rows and a stamped invoice.
        db->abrir_turno("ana", 100.0);
        {
            // Built after the shift was opened, so that the open shift is among the warnings it
            // shows.
            DialogoBorrarHistorial d(fondo.get(), *db);
            d.ui.confirmacion->setText("BORRAR");
            ASSERT_TRUE(capturas::guardar(fondo.get(), &d, "borrar_historial_avisos" + tema));
            // Ten counted tables and three warnings still fit a 1366x768 screen with its window frame.
            EXPECT_LE(d.height(), 768 - pantalla_qt::ALTO_DEL_MARCO);
            EXPECT_LE(d.width(), 1366);
        }
        // Closing the shift removes one warning for the next picture; the drug rows and the
        // invoice stay. It also leaves no shift open, so the second theme can open its own at the
        // top of the loop.
        db->cerrar_turno(db->turno_abierto()->entero("id"), 100.0);
        {
            DialogoBorrarHistorial d(fondo.get(), *db);
            // Typed in lower case here, against capitals in the picture before. The delete button
            // is never pressed in either window, so the history survives for the next theme.
            d.ui.confirmacion->setText("borrar");
            ASSERT_TRUE(capturas::guardar(fondo.get(), &d, "borrar_historial_listo" + tema));
        }
    }
    rutas::soltar_base();
}

// The administrator, and nine products and nine clients for the window's lists.
Fila administrador_con_listas(Database& db) {
    // The last argument makes the employee an administrator. The result is dereferenced without a
    // check, which holds because the id has just been created.
    const Fila admin = *db.obtener_empleado(db.crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    for (int i = 0; i < 9; ++i) {
        caja_datos::producto(db, {.nombre = QStringLiteral("Producto %1").arg(i), .stock = 5 + i});
        // The index is padded to two digits, so client 3 gets 5512345603: every number has ten
        // digits and no two clients share one.
        db.agregar_cliente(QStringLiteral("Cliente %1").arg(i), QStringLiteral("55123456%1").arg(i, 2, 10, QLatin1Char('0')), {}, {});
    }
    return admin;
}

// The main window after "Guardar" in the appearance window: the screen shown at the time, and one shown
// afterwards, with the green header, the yellow zebra and the Georgia font.
TEST_F(BdTemporal, CapturasDeLaVentanaTrasGuardarLaApariencia) {
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    rutas::fijar_base(carpeta.path());
    auto silencio = dialogos_qt::silenciar(true);
    // Declared before the loop, so it is in place when the first window is built and outlives both
    // of them.
    const TodasLasPantallas pantallas;
    const Fila admin = administrador_con_listas(*db);
    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        VentanaPrincipal v(*db, admin, oscuro);
        v.resize(1366, 768);
        v.show();
        // This screen is already on display when the appearance is saved, so its picture shows a
        // repaint. The clients screen is first asked for afterwards, so its picture shows the new
        // look on a later arrival.
        v.mostrar(QStringLiteral("productos"));
        {
            // Set up before the menu call because the choices have to be made while the window is
            // open; clicking guardar closes it and lets that call return.
            AlMostrarse<DialogoApariencia> elegir([](DialogoApariencia* d) {
                // Options are found by their stored key, not their caption. For an unknown key
                // findData gives -1, and setting that index clears the selection.
                d->ui.encabezado->setCurrentIndex(d->ui.encabezado->findData("verde"));
                d->ui.zebra->setCurrentIndex(d->ui.zebra->findData("amarillo"));
                d->ui.fuente->setCurrentIndex(d->ui.fuente->findData("georgia"));
                d->ui.guardar->click();
            });
            ASSERT_TRUE(v.abrir_desde_menu(QStringLiteral("apariencia")));
            v.repintar();  // what the menu's rule does after a save
        }
        // Runs the event loop for 50 ms so that pending layout and paint events are done before
        // the grab.
        QTest::qWait(50);
        ASSERT_TRUE(v.grab().save(QDir(capturas::carpeta()).filePath("apariencia_guardada_productos" + tema + ".png")));
        v.mostrar(QStringLiteral("clientes"));
        QTest::qWait(50);
        ASSERT_TRUE(v.grab().save(QDir(capturas::carpeta()).filePath("apariencia_guardada_clientes" + tema + ".png")));
    }
    // The appearance lives in values shared by the whole process, so the keys are blanked and the
    // look applied again; otherwise green headers and Georgia would carry over into tests that run
    // later.
    for (const char* clave : {"color_encabezado_tabla", "estilo_zebra_tabla", "fuente_sistema"}) db->set_config(clave, "");
    estilos_qt::aplicar_apariencia();
    rutas::soltar_base();
}

// The main window in each theme with the screen shown first, one shown after the other theme was chosen,
// a box over the window and one over a screen, and the Configuración menu.
TEST_F(BdTemporal, CapturasDeLaVentanaYSusDialogosAlCambiarDeTema) {
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    rutas::fijar_base(carpeta.path());
    auto silencio = dialogos_qt::silenciar(true);
    const TodasLasPantallas pantallas;
    const Fila admin = administrador_con_listas(*db);
    const QDir dir(capturas::carpeta());
    // A box as dialogos_qt shows one (the boxes stay shut in the silent mode the window needs here).
    const auto caja_sobre = [&](QWidget* padre, const QString& nombre) {
        QMessageBox caja(QMessageBox::Information, QStringLiteral("Aviso"), QStringLiteral("La caja se abrió con $500.00."),
                         QMessageBox::Ok, padre);
        // The sheet is taken from the parent, so the same box can be compared over the window and
        // over a screen, before and after the theme change.
        caja.setStyleSheet(estilos_qt::hoja_de(padre));
        caja.show();
        QTest::qWait(50);
        EXPECT_TRUE(caja.grab().save(dir.filePath(nombre + ".png")));
    };
    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        // Pictures taken after the switch carry the theme then in force. The light pass writes
        // ventana_productos_claro.png first and ventana_clientes_tras_cambio_oscuro.png after it.
        const QString otro = oscuro ? QStringLiteral("_claro") : QStringLiteral("_oscuro");
        VentanaPrincipal v(*db, admin, oscuro);
        v.resize(1366, 768);
        v.show();
        v.mostrar(QStringLiteral("productos"));
        QTest::qWait(50);
        ASSERT_TRUE(v.grab().save(dir.filePath("ventana_productos" + tema + ".png")));
        caja_sobre(&v, "caja_sobre_la_ventana" + tema);
        caja_sobre(v.pagina_actual(), "caja_sobre_productos" + tema);
        // From here the window is in the other theme. The clients screen is shown for the first
        // time since the switch, then products, which was already drawn in the old theme, is shown
        // again.
        v.cambiar_tema(!oscuro);
        v.mostrar(QStringLiteral("clientes"));
        QTest::qWait(50);
        ASSERT_TRUE(v.grab().save(dir.filePath("ventana_clientes_tras_cambio" + otro + ".png")));
        caja_sobre(&v, "caja_sobre_la_ventana_tras_cambio" + otro);
        caja_sobre(v.pagina_actual(), "caja_sobre_clientes_tras_cambio" + otro);
        v.mostrar(QStringLiteral("productos"));
        QMenu* menu = v.layout()->menuBar()->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        // popup() returns at once, where exec() would wait for a choice; the wait after it gives
        // the menu time to be drawn.
        menu->popup(v.mapToGlobal(QPoint(10, 24)));
        QTest::qWait(50);
        ASSERT_TRUE(menu->grab().save(dir.filePath("menu_tras_cambio" + otro + ".png")));
        // Hidden before the window's own picture is taken and before the theme changes back.
        menu->hide();
        ASSERT_TRUE(v.grab().save(dir.filePath("ventana_productos_tras_cambio" + otro + ".png")));
        v.cambiar_tema(oscuro);
    }
    estilos_qt::aplicar_apariencia();
    rutas::soltar_base();
}

}  // namespace
