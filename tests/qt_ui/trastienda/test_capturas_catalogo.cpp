// Pictures of the product catalogue inside the main window and of its dialogs, both themes; written
// only when VET_CAPTURAS names a folder.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/trastienda/catalogo_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/catalogo_comun.h"

#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

QString carpeta_catalogo() { return qEnvironmentVariable("VET_CAPTURAS"); }

// Shows the widget and waits 80 ms for layout and painting before saving. The ASSERT leaves this
// helper, not the test that called it.
void guardar(QWidget* w, const QString& nombre) {
    w->show();
    QTest::qWait(80);
    ASSERT_TRUE(w->grab().save(QDir(carpeta_catalogo()).filePath(nombre + ".png")));
}

TEST_F(BdTemporal, CapturasDelCatalogo) {
    if (carpeta_catalogo().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    auto fondo = dialogos_qt::silenciar(true);
    const TodasLasPantallas pantallas;

    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    db->cargar_bd_ejemplo();
    // Counted from today, so the expiry is as near on whichever day the pictures are taken.
    const QString pronto = QDate::currentDate().addDays(20).toString("yyyy-MM-dd");
    // One unit against a minimum of 5 and an expiry in 20 days: this product has both reasons to
    // stand out in the list. The next one has 40 units against 3, and the collar keeps no stock.
    db->agregar_producto("AMX-500", "Amoxicilina 500 mg", {}, "Antibiótico", 42.5, 85, 1, 5, pronto, {}, "L-22");
    db->agregar_producto("DSP-10", "Desparasitante 10 ml", {}, "Desparasitantes", 30, 62, 40, 3, pronto, {}, {});
    db->agregar_producto("COL-M", "Collar antipulgas M", {}, "Accesorios", 55, 120, 0, 0, {}, {}, {},
                         {.controla_stock = false, .alerta_stock = false});
    // Read once for both themes; the forms below are closed without saving, so the row does not go
    // stale.
    const Fila editado = db->buscar_productos("Amoxicilina 500").value(0);

    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        VentanaPrincipal v(*db, admin, oscuro);
        v.resize(1366, 768);
        v.mostrar("productos");
        guardar(&v, "ventana_productos" + tema);
        // Typed without its accent and in capitals, the search still finds the category "Antibiótico".
        auto* tab = v.findChild<TabInventario*>();
        // Stops here if the page is not in the window, before the pointer is used.
        ASSERT_NE(tab, nullptr);
        tab->busqueda->setText("ANTIBIOTICO");
        guardar(&v, "ventana_productos_sin_acentos" + tema);
        // The search is emptied so the list behind the forms is whole again.
        tab->busqueda->clear();
        // Built without a row the form is for a new product; with editado, below, it opens on an
        // existing one.
        FormularioProducto nuevo(&v, *db);
        guardar(&nuevo, "form_producto_nuevo" + tema);
        nuevo.close();
        FormularioProducto edit(&v, *db, editado);
        guardar(&edit, "form_producto_editar" + tema);
        edit.close();
        DialogoNuevaCategoria cat(&v, *db);
        guardar(&cat, "nueva_categoria" + tema);
        cat.close();
        VentanaAgregarStock stock(&v, *db, editado);
        guardar(&stock, "agregar_stock" + tema);
        stock.close();
    }
}

}  // namespace
