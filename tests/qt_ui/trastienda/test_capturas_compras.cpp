// Pictures of the purchases screen inside the main window and of the shopping-list dialogs, both themes;
// written only when VET_CAPTURAS names a folder.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/trastienda/compras_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/trastienda/listas_compra_qt.h"
#include "qt_ui/principal/ventana_qt.h"

#include <QDir>
#include <QTableView>
#include <QTest>

namespace {

QString carpeta_compras() { return qEnvironmentVariable("VET_CAPTURAS"); }

// Shows the widget, lets events run for 80 ms and saves the result. A save that fails marks the
// test as failed without stopping the pictures that follow.
void guardar(QWidget* w, const QString& nombre) {
    w->show();
    QTest::qWait(80);
    ASSERT_TRUE(w->grab().save(QDir(carpeta_compras()).filePath(nombre + ".png")));
}

// Builds a supplier with products, one purchase and two shopping lists, then draws the purchases
// screen with a list loaded, followed by the dialogs. Nothing is saved inside the loop, so both
// themes show the same figures.
TEST_F(BdTemporal, CapturasDeCompras) {
    if (carpeta_compras().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    auto fondo = dialogos_qt::silenciar(true);
    const TodasLasPantallas pantallas;

    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    const qint64 farma = db->agregar_proveedor("Farmacéutica del Sur");
    db->agregar_proveedor("Agropecuaria Norte");
    // The supplier's products differ in how they stand against their minimum: 1 of 5 here and 3 of
    // 4 for the vaccine when it is added, against 12 of 2 for the syringes and 40 of 5 for the
    // gauze. The syringes also have a cost of 0.
    const qint64 amox = db->agregar_producto("AMX-500", "Amoxicilina 500 mg", {}, "Antibiótico", 42.5, 85, 1, 5, {}, {},
                                             {}, {.proveedor_id = farma});
    const qint64 vac = db->agregar_producto("VAC-6", "Vacuna séxtuple canina", {}, "Vacunas", 180, 350, 3, 4, {}, {}, {},
                                            {.proveedor_id = farma});
    const qint64 jer = db->agregar_producto("JER-3", "Jeringa 3 ml (caja 100)", {}, "Material", 0, 210, 12, 2, {}, {},
                                            {}, {.proveedor_id = farma});
    db->agregar_producto("GAS-10", "Gasas estériles 10x10", {}, "Material", 35, 60, 40, 5, {}, {}, {},
                         {.proveedor_id = farma});
    db->registrar_compra(farma, {{.producto_id = vac, .nombre = "Vacuna séxtuple canina", .cantidad = 10,
                                  .costo_unitario = 180}},
                         "ana", {.notas = "Factura F-1021"});
    // The lines cover the different shapes a list can have: the syringes carry no estimated cost
    // and the gloves belong to no product, so just their name is stored. The lines with a cost
    // come to 4 x 42.5 + 6 x 180 + 3 x 95 = 1535.
    const qint64 lista = db->guardar_lista_compra(
        "Pedido semanal",
        {{.producto_id = amox, .nombre_producto = "Amoxicilina 500 mg", .cantidad = 4, .costo_estimado = 42.5},
         {.producto_id = vac, .nombre_producto = "Vacuna séxtuple canina", .cantidad = 6, .costo_estimado = 180},
         {.producto_id = jer, .nombre_producto = "Jeringa 3 ml (caja 100)", .cantidad = 2},
         {.producto_id = std::nullopt, .nombre_producto = "Guantes de nitrilo M", .cantidad = 3, .costo_estimado = 95}},
        {.proveedor_id = farma, .notas = "Pedir antes del viernes", .empleado_usuario = QStringLiteral("ana")});
    db->guardar_lista_compra("Material de curación",
                             {{.producto_id = jer, .nombre_producto = "Jeringa 3 ml (caja 100)", .cantidad = 1}});

    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        VentanaPrincipal v(*db, admin, oscuro);
        v.resize(1366, 768);
        v.mostrar("compras");
        auto* compras = v.findChild<TabCompras*>();
        // The pointer is used right after, so a window without this page ends the test here.
        ASSERT_NE(compras, nullptr);
        const auto [cab, det] = db->obtener_lista_compra(lista);
        // Loads the stored list into the screen so the picture shows filled rows. The header can
        // be dereferenced because the list was saved above and is not deleted.
        compras->cargar_lista(*cab, det);
        guardar(&v, "ventana_compras" + tema);
        DialogoCantidadCosto cc(&v, *db->obtener_producto(amox));
        guardar(&cc, "cantidad_costo" + tema);
        cc.close();
        DialogoListasCompra listas(&v, *db);
        guardar(&listas, "listas_compra" + tema);
        listas.close();
        // With a list id the dialog edits that list; without one, as in nueva below, it starts a
        // new list.
        DialogoEditarLista editor(&v, *db, lista);
        guardar(&editor, "editar_lista" + tema);
        editor.close();
        DialogoEditarLista nueva(&v, *db);
        guardar(&nueva, "nueva_lista" + tema);
        nueva.close();
    }
}

}  // namespace
