// The controlled-drug book and the audit log: the date filter, the search, the footers and exports.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "documents/reporte.h"
#include "qt_ui/documentos/administracion_qt.h"
#include "qt_ui/kit/filtro_fechas_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "store/acceso_conexion.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Checks the controlled-drug book and the audit log on a temporary store, with the clock at noon
// on 2026-02-15. Rows come from real prescription sales and audit entries dated by moving the
// clock, or from plain inserts where hundreds are needed. The tests drive the date filter and the
// search box, then compare the table, the footer and the text drawn on the exported sheet. What
// ties them together is the gap between the limited list on screen and the full one that goes to
// the sheet.
const QDateTime HOY(QDate(2026, 2, 15), QTime(12, 0));

// Reads what the view displays, in its present order, so a sort by the user is included.
QStringList columna_vista(QTableView* tabla, int columna) {
    QStringList v;
    for (int r = 0; r < tabla->model()->rowCount(); ++r) v << tabla->model()->index(r, columna).data().toString();
    return v;
}

// Counts every read of the rows, to see that one change of the filter reads once.
template <typename T>
class Contada : public T {
public:
    using T::T;
    int lecturas = 0;

protected:
    // Steps in between the screen and its read, then hands over unchanged, so the screen behaves
    // as it does without the count. `override` makes the build fail if the signature of leer
    // changes.
    Filas leer(const QString& texto, int limite) override {
        ++lecturas;
        return T::leer(texto, limite);
    }
};

// Both products are marked as controlled, which is what makes their sales appear in the book, and
// have 1000 in stock so that no test runs short.
class Libros : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        reloj::fijar(HOY);
        amoxi = db->agregar_producto("A1", "Amoxicilina", "", "Medicamento", 50, 120, 1000, 1, "", "", "",
                                     {.es_controlado = true});
        tramadol = db->agregar_producto("T1", "Tramadol", "", "Medicamento", 80, 200, 1000, 1, "", "", "",
                                        {.es_controlado = true});
    }
    ContextoPantalla contexto() { return {.db = *db, .empleado_getter = [] { return QStringLiteral("ana"); }}; }
    // Fills the book by the same road as the program, a prescription sale with doctor, folio and
    // patient. The clock goes back to HOY at once, so the screen's default dates do not move.
    void surtir(const QDateTime& cuando, qint64 producto, const QString& nombre, int cantidad, const QString& paciente,
                const QString& folio) {
        reloj::fijar(cuando);
        db->registrar_venta({Renglon{.producto_id = producto, .nombre = nombre, .cantidad = cantidad,
                                     .precio_unitario = 100, .costo_unitario = 50}},
                            "Efectivo", "Cliente Mostrador", 100000.0,
                            {.empleado_usuario = "ana", .tipo_venta = "CON_RECETA", .doctor_nombre = "Juan Pérez López",
                             .doctor_cedula = "1234567", .folio_receta = folio, .paciente_nombre = paciente,
                             .precios_fijos = true});
        reloj::fijar(HOY);
    }
    // An empty user or detail is passed on as it is; one test relies on that to see what the table
    // shows for them.
    void auditar(const QDateTime& cuando, const QString& usuario, const QString& accion, const QString& detalle) {
        reloj::fijar(cuando);
        db->registrar_auditoria(usuario, accion, "productos", 1, detalle);
        reloj::fijar(HOY);
    }
    qint64 amoxi = 0, tramadol = 0;
};

// Changing a date while the filter is off does two things, it ticks the box and moves the period,
// and still has to cost a single read.
TEST_F(Libros, ElLibroEmpiezaSinFiltroYCadaCambioLeeUnaVez) {
    surtir(HOY.addDays(-60), amoxi, "Amoxicilina", 2, "Firulais", "F-001");
    surtir(HOY.addDays(-2), tramadol, "Tramadol", 1, "Michi", "F-002");
    Contada<TabControlados> p(contexto());
    p.refrescar();
    EXPECT_FALSE(p.filtro->filtrar->isChecked());
    // The dates already offer the last month, although the filter is off and they limit nothing
    // yet.
    EXPECT_EQ(p.filtro->desde->date(), QDate(2026, 1, 15));
    EXPECT_EQ(p.filtro->hasta->date(), QDate(2026, 2, 15));
    EXPECT_EQ(p.modelo->filas().size(), 2);  // the whole history

    struct Paso {
        const char* que;
        std::function<void()> hacer;
        bool encendido;
        int filas;
    };
    // The steps build on one another, so their order matters. The sales are from 2025-12-17 and
    // 2026-02-13: from February 1 only the second fits, from December 1 both do, and with Hasta at
    // January 1 only the first. The last step leaves Desde at March 1 and Hasta at January 1,
    // which nothing can meet.
    const Paso pasos[] = {
        {"a date turns the filter on", [&] { p.filtro->desde->setDate(QDate(2026, 2, 1)); }, true, 1},
        {"with it on, a date re-reads", [&] { p.filtro->desde->setDate(QDate(2025, 12, 1)); }, true, 2},
        {"Ver todo turns it off", [&] { p.filtro->boton_ver_todo->click(); }, false, 2},
        {"the next date turns it on with the dates shown", [&] { p.filtro->hasta->setDate(QDate(2026, 1, 1)); }, true, 1},
        {"unticking by hand", [&] { p.filtro->filtrar->setChecked(false); }, false, 2},
        {"Desde after Hasta lists nothing",
         [&] {
             p.filtro->desde->setDate(QDate(2026, 3, 1));
         },
         true, 0},
    };
    for (const Paso& paso : pasos) {
        // Back to zero before each step, so the count belongs to that step alone.
        p.lecturas = 0;
        paso.hacer();
        EXPECT_EQ(p.lecturas, 1) << paso.que;
        EXPECT_EQ(p.filtro->filtrar->isChecked(), paso.encendido) << paso.que;
        EXPECT_EQ(p.modelo->filas().size(), paso.filas) << paso.que;
    }
    // Still in the empty period of the last step.
    EXPECT_EQ(p.pie->text(), "Sin registros en este periodo.");
}

// The line that heads the exports joins period and search, while the footer adds up dispensations
// by product.
TEST_F(Libros, LineaDelFiltroYPieDelLibro) {
    surtir(HOY.addDays(-1), amoxi, "Amoxicilina", 3, "Firulais", "F-001");
    surtir(HOY.addDays(-1), amoxi, "Amoxicilina", 2, "Rocky", "F-003");
    surtir(HOY, tramadol, "Tramadol", 1, "Michi", "F-002");
    TabControlados p(contexto());
    p.refrescar();
    EXPECT_EQ(p.texto_del_filtro(), "Todo el historial");
    // 3 + 2 = 5 units in two sales; a single one is written in the singular.
    EXPECT_EQ(p.pie->text(), "Acumulado  ·  Amoxicilina: 5 en 2 surtidos  |  Tramadol: 1 en 1 surtido");
    p.filtro->desde->setDate(QDate(2026, 1, 1));
    p.filtro->hasta->setDate(QDate(2026, 1, 31));
    // The spaces around it are dropped before it reaches the line below.
    p.busqueda->setText(" amoxi ");
    EXPECT_EQ(p.texto_del_filtro(), "Del 2026-01-01 al 2026-01-31  |  Búsqueda: \"amoxi\"");
    // The search narrows the rows, never the footer.
    p.filtro->hasta->setDate(QDate(2026, 2, 28));
    // February 14 and 15 are inside the period again, and the search leaves Tramadol out of the
    // rows. The footer below still counts it.
    EXPECT_EQ(columna_vista(p.tabla, 1), (QStringList{"Amoxicilina", "Amoxicilina"}));
    EXPECT_EQ(p.pie->text(), "Acumulado  ·  Amoxicilina: 5 en 2 surtidos  |  Tramadol: 1 en 1 surtido");
    // The search also covers the prescription folio: this one belongs to Michi's sale.
    p.busqueda->setText("F-002");
    EXPECT_EQ(columna_vista(p.tabla, 4), QStringList{"Michi"});
}

// The names are chosen so that the order by patient differs from the order by date: sorted they
// read Apolo, Minerva, Zeus, while newest first they read Minerva, Apolo, Zeus.
TEST_F(Libros, LaExportacionVaDeLoMasNuevoAlMasViejoSinImportarElOrden) {
    surtir(HOY.addDays(-3), amoxi, "Amoxicilina", 1, "Zeus", "F-1");
    surtir(HOY.addDays(-2), amoxi, "Amoxicilina", 1, "Apolo", "F-2");
    surtir(HOY.addDays(-1), amoxi, "Amoxicilina", 1, "Minerva", "F-3");
    TabControlados p(contexto());
    p.refrescar();
    // A sort on screen, which the sheet must not follow.
    p.tabla->sortByColumn(4, Qt::AscendingOrder);
    EXPECT_EQ(columna_vista(p.tabla, 4), (QStringList{"Apolo", "Minerva", "Zeus"}));
    reporte::Grabadora g;
    // Waits for the output dialog that the click opens, checks its file name and closes it.
    AlMostrarse<DialogoReporte> salida([](DialogoReporte* r) {
        EXPECT_TRUE(r->nombre_sugerido().startsWith("controlados_"));
        r->close();
    });
    p.boton_exportar->click();
    const QStringList t = g.textos();
    const auto pos = [&](const QString& s) { return t.indexOf(s); };
    // A missing text gives position -1. Once this one is known to be there, the two comparisons
    // below also fail if either of the others is missing.
    ASSERT_GE(pos("Minerva"), 0) << t.join("|").toStdString();
    EXPECT_LT(pos("Minerva"), pos("Apolo"));
    EXPECT_LT(pos("Apolo"), pos("Zeus"));
    EXPECT_GE(pos("Todo el historial"), 0);
}

TEST_F(Libros, LaExportacionDeMasDeQuinientosVaCompleta) {
    // 601 dispensations, 600 in one transaction: the screen holds 500, the sheet all of them.
    surtir(HOY.addDays(-30), amoxi, "Amoxicilina", 1, "El primero", "F-X");
    // Writes straight through the store's connection: six hundred full sales would say nothing
    // more about the limit.
    Conexion& c = conexion_de(*db);
    for (int i = 0; i < 600; ++i) {
        // One minute earlier each time, from 11:59 down to 02:00 on the same day. A higher number
        // is therefore an older row, and Paciente 599 lies beyond the first 500.
        const QString fecha = reloj::texto_de(HOY.addSecs(-60 * (i + 1)));
        c.ejecutar("INSERT INTO registro_controlados (fecha, venta_id, producto_id, nombre_producto, cantidad, "
                   "folio_receta, paciente_nombre, doctor_nombre, doctor_cedula, empleado_usuario) "
                   "VALUES (?, 1, ?, 'Amoxicilina', 1, ?, ?, 'Juan Pérez López', '1234567', 'ana')",
                   {fecha, amoxi, QStringLiteral("F-%1").arg(i), QStringLiteral("Paciente %1").arg(i)});
        c.ejecutar("INSERT INTO auditoria (fecha, empleado_usuario, accion, entidad, entidad_id, detalle) "
                   "VALUES (?, 'ana', 'EDITAR_PRODUCTO', 'productos', 1, ?)",
                   {fecha, QStringLiteral("Cambio %1").arg(i)});
    }
    // Ends the one transaction that holds the 1200 inserts.
    c.commit();
    TabControlados libro(contexto());
    libro.refrescar();
    // 601 rows are stored; the screen stops at its limit.
    EXPECT_EQ(libro.modelo->filas().size(), 500);
    {
        reporte::Grabadora g;
        AlMostrarse<DialogoReporte> salida([](DialogoReporte* r) { r->close(); });
        libro.boton_exportar->click();
        EXPECT_TRUE(g.texto("Paciente 0"));
        // The 600th by date, so it is not among the rows on screen and can only come from a
        // separate, complete read.
        EXPECT_TRUE(g.texto("Paciente 599"));
        EXPECT_TRUE(g.texto("El primero")) << "the oldest row reaches the sheet";
    }
    TabAuditoria log(contexto());
    log.refrescar();
    EXPECT_EQ(log.modelo->filas().size(), 500);
    // The footer counts the rows on screen, unlike the sheet, which states 600 further down.
    EXPECT_TRUE(log.pie->text().startsWith("500 registros  ·  "));
    reporte::Grabadora g;
    AlMostrarse<DialogoReporte> salida([](DialogoReporte* r) {
        EXPECT_TRUE(r->nombre_sugerido().startsWith("auditoria_"));
        r->close();
    });
    // Here the oldest entry, Cambio 599, must arrive as well, and the total on the sheet is that
    // of the full list.
    log.boton_exportar->click();
    EXPECT_TRUE(g.texto("Cambio 599"));
    EXPECT_TRUE(g.texto("Total de movimientos listados: 600")) << g.textos().mid(0, 12).join("|").toStdString();
}

// Starts with an empty log, whose footer also explains what is not recorded there, and then checks
// how codes and blanks are shown.
TEST_F(Libros, LaAuditoriaMuestraEtiquetasYSuPie) {
    TabAuditoria vacia(contexto());
    vacia.refrescar();
    EXPECT_EQ(vacia.pie->text(),
              "0 registros  ·  no incluye ventas ni movimientos de caja o inventario: ésos enseñan su empleado en sus "
              "propias pantallas");
    auditar(HOY.addDays(-2), "ana", "ELIMINAR_CLIENTE", "Cliente Rosa");
    // No user: the table shows "-" in its place, as it does for the empty detail of the entry
    // after it.
    auditar(HOY.addDays(-1), "", "TAZUMI_MOVIL", "Alta de cliente desde el teléfono");
    auditar(HOY, "luis", "ACCION_NUEVA", "");
    TabAuditoria p(contexto());
    p.refrescar();
    // Newest first, so the last entry stored heads the list.
    EXPECT_EQ(columna_vista(p.tabla, 2),
              (QStringList{"ACCION_NUEVA", "Desde la app Tazumi", "Eliminar cliente"}));  // an unknown code as itself
    EXPECT_EQ(columna_vista(p.tabla, 1), (QStringList{"luis", "-", "ana"}));
    EXPECT_EQ(columna_vista(p.tabla, 3).first(), "-");
    EXPECT_TRUE(p.pie->text().startsWith("3 registros  ·  "));
    p.busqueda->setText("ELIMINAR");  // the action code is searched too
    EXPECT_EQ(columna_vista(p.tabla, 2), QStringList{"Eliminar cliente"});
    // A single row uses the singular.
    EXPECT_TRUE(p.pie->text().startsWith("1 registro  ·  "));
    // Fixes the number of labelled actions: adding or removing a label means changing it here too.
    EXPECT_EQ(administracion_qt::ACCIONES_ETIQUETAS.size(), 21);
    // After the search the only row left is the deletion, so the first one is known.
    EXPECT_EQ(administracion_qt::_etiqueta_accion(p.modelo->filas().first()), "Eliminar cliente");
}

}  // namespace
