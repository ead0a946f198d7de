// Pictures of the back-office screens inside the main window, both themes; written only when
// VET_CAPTURAS names a folder.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/documentos/administracion_qt.h"
#include "qt_ui/ajustes/apariencia_qt.h"
#include "qt_ui/ajustes/configuracion_qt.h"
#include "qt_ui/trastienda/empleados_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/documentos/historiales_qt.h"
#include "qt_ui/trastienda/proveedores_qt.h"
#include "qt_ui/trastienda/servicios_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/reloj.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

QString carpeta_atras() { return qEnvironmentVariable("VET_CAPTURAS"); }

// Shows the widget, lets the event loop run for 80 ms so that layout and painting settle, and
// saves what is drawn. A failed save ends this helper and marks the test as failed, but the caller
// continues with its next picture.
void guardar(QWidget* w, const QString& nombre) {
    w->show();
    QTest::qWait(80);
    ASSERT_TRUE(w->grab().save(QDir(carpeta_atras()).filePath(nombre + ".png")));
}

// Fills the database once and then draws the same data in both themes. The dialogs are shown and
// closed without saving, so the second pass starts from the same rows as the first.
TEST_F(BdTemporal, CapturasDeLaTrastienda) {
    if (carpeta_atras().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    // The clock is fixed before the first row is written, so times taken from it are the same from
    // one run to the next.
    reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
    auto fondo = dialogos_qt::silenciar(true);
    const TodasLasPantallas pantallas;

    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    const qint64 luis = db->crear_empleado("luis", "clave1", "Luis Pérez Gómez", false);
    db->crear_empleado("mjose", "clave1", "María José Paz", false);
    // With luis removed and mjose kept, the staff page and the dialog of inactive employees have
    // different people to show.
    db->eliminar_empleado(luis, QStringLiteral("ana"));
    db->cargar_bd_ejemplo();
    db->registrar_movimiento_caja("ENTRADA", 1000, "Fondo de caja", QStringLiteral("ana"));
    // More goes out than came in: these two movements net to 1000 - 1150 = -150.
    db->registrar_movimiento_caja("SALIDA", 1150, "Pago de luz", QStringLiteral("ana"));
    const Filas productos = db->buscar_productos();
    // The list is indexed at 0 below, which is valid just when it has a product.
    if (!productos.isEmpty())
        db->registrar_movimiento_inventario(productos[0].entero("id"), "ENTRADA", 5, "Llegó pedido", QStringLiteral("ana"));

    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        // Declared before the dialogs that take it as parent, so they are destroyed before it. The
        // other way round, the window would try to delete children that live on the stack.
        VentanaPrincipal v(*db, admin, oscuro);
        v.resize(1366, 768);
        // Declared as QString so that "ventana_" + id joins texts; with the plain literals it
        // would not compile.
        for (const QString id : {"proveedores", "servicios", "empleados", "movimientos"}) {
            v.mostrar(id);
            guardar(&v, "ventana_" + id + tema);
        }
        // value(0) gives a default row when the list is empty, where an index would be out of
        // range.
        FormularioProveedor fp(&v, *db, db->listar_proveedores().value(0));
        guardar(&fp, "form_proveedor" + tema);
        fp.close();
        FormularioServicio fs(&v, *db, db->listar_servicios().value(0));
        guardar(&fs, "form_servicio" + tema);
        fs.close();
        FormularioEmpleado fe(&v, *db, db->obtener_empleado(admin.entero("id")));
        guardar(&fe, "form_empleado" + tema);
        fe.close();
        DialogoEmpleadosInactivos di(&v, *db);
        guardar(&di, "inactivos" + tema);
        di.close();
        DialogoHistorialProveedor dh(&v, *db, db->listar_proveedores().value(0));
        guardar(&dh, "historial_proveedor" + tema);
        dh.close();
    }
}

// Photographs the menu bar, three of its menus opened one at a time, and then the settings
// dialogs, in both themes.
TEST_F(BdTemporal, CapturasDelMenuYSusAjustes) {
    if (carpeta_atras().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    auto fondo = dialogos_qt::silenciar(true);
    const TodasLasPantallas pantallas;
    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    db->crear_empleado("beto", "clave1", "Beto Díaz Mora", false);
    db->set_config("nombre_farmacia", "Clínica Patitas");
    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        VentanaPrincipal v(*db, admin, oscuro);
        v.resize(1366, 768);
        // The window must be on screen before the menus are opened, since their place is worked
        // out from its position.
        guardar(&v, "menu_barra" + tema);
        QMenuBar* barra = v.findChild<QMenuBar*>();
        // The menus are found by position: the first of the bar is the configuration menu and its
        // last entry must have a submenu, bd. A change in the order of the menus has to be carried
        // over here.
        QMenu* config = barra->actions()[0]->menu();
        QMenu* bd = config->actions().last()->menu();
        for (auto [m, nombre] : {std::pair{config, "menu_configuracion"}, std::pair{bd, "menu_bd"},
                                 std::pair{barra->actions()[1]->menu(), "menu_ver"}}) {
            // popup() returns at once, unlike exec(), so the test itself can wait, take the
            // picture and hide the menu.
            m->popup(v.mapToGlobal(QPoint(10, 30)));
            QTest::qWait(80);
            ASSERT_TRUE(m->grab().save(QDir(carpeta_atras()).filePath(QString(nombre) + tema + ".png")));
            m->hide();
        }
        DialogoInfoNegocio info(&v, *db);
        guardar(&info, "info_negocio" + tema);
        info.close();
        DialogoPermisosCajero permisos(&v, *db);
        guardar(&permisos, "permisos_cajero" + tema);
        permisos.close();
        DialogoColorSistema color(&v, *db);
        guardar(&color, "color_sistema" + tema);
        color.close();
        DialogoApariencia apariencia(&v, *db);
        guardar(&apariencia, "apariencia" + tema);
        apariencia.close();
    }
}

}  // namespace
