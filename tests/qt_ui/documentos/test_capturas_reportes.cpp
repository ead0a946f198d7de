// Pictures of the output window and its dialogs, and every report's PDF drawn from a sample store, for
// a person to look at; written only when VET_CAPTURAS names a folder.
#include "qt_ui/documentos/reporte_salida_qt.h"

#include "documents/reporte.h"
#include "qt_ui/kit/estilos_qt.h"
#include "store/database.h"
#include "store/utilidades.h"

#include "comun/bd_temporal.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

using namespace reporte_salida_qt;

namespace {

// Fills a sample store, draws report sheets from it as PDF files, and then photographs the output
// dialogs as PNG files in the light and the dark theme. VET_CAPTURAS gives the folder for both
// kinds of file, and the test is skipped when it is empty. The assertions only prove that there
// was data and that files could be opened or saved; how they look is left to the person. The
// balance image is drawn once and used again by the dialogs, so the reports have to come before
// the windows.
QString carpeta_fotos() { return qEnvironmentVariable("VET_CAPTURAS"); }

// The wait runs the event loop so that layout and painting finish before the grab. The widget
// stays visible afterwards. An assertion that fails here leaves only this helper: the test is
// marked as failed and goes on to the next picture.
void foto(QWidget* w, const QString& nombre) {
    w->show();
    QTest::qWait(80);
    ASSERT_TRUE(w->grab().save(QDir(carpeta_fotos()).filePath(nombre + ".png")));
}

// The sheet is one image that pdf_de turns into the bytes of a PDF. The file closes when `f` goes
// out of scope.
void pdf(const QImage& img, const QString& nombre) {
    QFile f(QDir(carpeta_fotos()).filePath(nombre + ".pdf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf_de(img));
}

}  // namespace

TEST_F(BdTemporal, CapturasDeReportes) {
    // The folder has to exist beforehand, since neither helper creates it.
    if (carpeta_fotos().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    db->cargar_bd_ejemplo();
    const Filas productos = db->buscar_productos();
    ASSERT_GE(productos.size(), 3);
    // Twenty days of sales, one of them sold below cost.
    for (int dia = 0; dia < 20; ++dia) {
        // One sale a day from August 1 to 20, each at ten, so the daily profit has twenty separate
        // days.
        reloj::fijar(QDateTime(QDate(2026, 8, 1).addDays(dia), QTime(10, 0)));
        const Fila& p = productos[dia % productos.size()];
        // Day 6 is August 7. At a fifth of its cost, a product that cost 100 sells for 20 and
        // loses 80 a unit, which gives the daily profit a negative day.
        const double precio = dia == 6 ? p.real("precio_costo") * 0.2 : p.real("precio_venta");
        // Quantities go 1, 2, 3 and start again.
        Carrito c{Renglon{.producto_id = p.entero("id"), .nombre = p.texto("nombre"), .cantidad = 1 + dia % 3,
                          .precio_unitario = precio, .costo_unitario = p.real("precio_costo")}};
        // Days 0, 4, 8, 12 and 16 go to the counter customer and the rest to a named one. The loop
        // does not look at the stock, hence permitir_sin_stock.
        db->registrar_venta(c, "Efectivo", dia % 4 ? "Ana Pérez" : "Cliente Mostrador", 100000.0,
                            {.empleado_usuario = "admin", .precios_fijos = true, .permitir_sin_stock = true});
    }
    // After the last sale and on the last day of the period, so the reports look back on all the
    // sales.
    reloj::fijar(QDateTime(QDate(2026, 8, 30), QTime(12, 34)));
    const QString negocio = "Veterinaria Luna";
    const QString desde = "2026-08-01", hasta = "2026-08-30";

    const ResumenPeriodo r = db->resumen_periodo(desde, hasta);
    // Everything comes from the same period except the inventory value, which takes no dates, and
    // the opening cash, a sample number.
    reporte::ResumenBalance balance{.ingresos = r.ingresos, .costos = r.costos, .faltantes_monto = r.faltantes_monto,
                                    .faltantes_num = r.faltantes_num, .ganancia = r.ganancia,
                                    .num_ventas = r.num_ventas, .valor_inventario = db->valor_inventario().costo,
                                    .caja_inicial = 500, .movimientos = db->resumen_movimientos_servicios_periodo(desde, hasta),
                                    .caja = db->resumen_caja_servicios_periodo(desde, hasta)};
    const QImage img_balance = reporte::generar_reporte_imagen(
        negocio, "Del 2026-08-01 al 2026-08-30", balance, db->productos_mas_vendidos(desde, hasta),
        db->productos_stock_bajo(), db->productos_por_vencer(60),
        {.menos_vendidos = db->productos_menos_vendidos(desde, hasta), .ganancia_diaria = db->ganancia_por_dia(desde, hasta)});
    pdf(img_balance, "reporte_balance");
    // The inventory sheet gets the ids of products expiring within 60 days as a separate set,
    // apart from the product rows.
    QSet<qint64> vencen;
    for (const Fila& f : db->productos_por_vencer(60)) vencen << f.entero("id");
    pdf(reporte::generar_inventario_imagen(negocio, "Todos los productos", productos, vencen), "reporte_inventario");
    pdf(reporte::generar_compras_imagen(negocio, "Proveedor: Todos", db->listar_compras()), "reporte_compras");
    pdf(reporte::generar_historial_ventas_imagen(negocio, "Del 2026-08-01 al 2026-08-30", db->historial_ventas(desde, hasta)),
        "reporte_historial_ventas");
    // Quantities run from 2 to 5, and the third row has a null cost, so the sheet also shows a
    // line without an estimate.
    Filas detalle;
    for (int i = 0; i < 4; ++i)
        detalle << Fila({"nombre_producto", "cantidad", "costo_estimado"},
                        {productos[i].texto("nombre"), 2 + i, i == 2 ? QVariant() : QVariant(productos[i].real("precio_costo"))});
    pdf(reporte::generar_lista_compra_imagen(
            negocio, Fila({"nombre", "nombre_proveedor", "fecha", "notas"}, {"Pedido semanal", "", "2026-08-29 09:00:00", "Antes del viernes"}),
            detalle),
        "reporte_lista_compra");
    pdf(reporte::generar_registro_controlados_imagen(negocio, "Todo el historial", db->listar_registro_controlados(),
                                                     db->resumen_surtido_controlados()),
        "reporte_controlados");
    pdf(reporte::generar_auditoria_imagen(negocio, "Todo el historial", db->listar_auditoria(), {}), "reporte_auditoria");
    const Filas mascotas = db->buscar_mascotas();
    // Stops here if there are no pets, because the next line takes the first.
    ASSERT_FALSE(mascotas.isEmpty());
    const qint64 mascota = mascotas[0].entero("id");
    // This booster fell due twenty days before the fixed clock and the next one is two months
    // ahead, so the card shows a date on each side of today.
    db->registrar_aplicacion(mascota, "vacuna", "Rabia", {.lote = "L-22", .fecha_aplicacion = "2025-08-10", .fecha_refuerzo = "2026-08-10"});
    db->registrar_aplicacion(mascota, "desparasitacion", "Drontal", {.fecha_aplicacion = "2026-02-01", .fecha_refuerzo = "2026-11-01"});
    pdf(reporte::generar_carnet_imagen(negocio, *db->obtener_mascota(mascota), db->aplicaciones_de_mascota(mascota)),
        "reporte_carnet");

    // Stored before the mail and WhatsApp dialogs are built, since both are given the store.
    db->set_config("correo_farmacia", "luna@example.com");
    db->set_config("ultimo_whatsapp_numero", "+52 1 55 1234 5678");
    // Written by hand, so the picture does not depend on the printers of the machine.
    const Filas impresoras{Fila({"alias", "nombre_sistema", "predeterminada"}, {"Caja", "EPSON_TM_T20", 1}),
                           Fila({"alias", "nombre_sistema", "predeterminada"}, {"Oficina", "HP_LaserJet", 0})};
    for (bool oscuro : {false, true}) {
        const QString tema = oscuro ? "_oscuro" : "_claro";
        // Declared before the dialogs so that it is destroyed after them. They are its children
        // but live on the stack, and must be gone before it. They also take the theme from its
        // style sheet.
        QWidget padre;
        padre.setStyleSheet(estilos_qt::hoja(oscuro));
        DialogoReporte ventana(&padre, *db, img_balance, "reporte_20260830_1234.pdf");
        foto(&ventana, "salida_balance" + tema);
        DialogoElegirImpresora elegir(&padre, impresoras);
        foto(&elegir, "salida_elegir_impresora" + tema);
        // Four bytes stand for the attachment: the dialog is only photographed, nothing is sent.
        DialogoEnviarCorreo mail(&padre, *db, QByteArray("%PDF"), "reporte_20260830_1234.pdf");
        mail.destinatario->setText("dueno@example.org");
        foto(&mail, "salida_correo" + tema);
        DialogoEnviarWhatsapp wa(&padre, *db, img_balance, "reporte_20260830_1234.pdf");
        foto(&wa, "salida_whatsapp" + tema);
    }
}
