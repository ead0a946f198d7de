// Pictures of the clients and pets screens inside the main window and of their forms, both themes;
// written only when VET_CAPTURAS names a folder.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/clinica/expediente_qt.h"
#include "qt_ui/documentos/historiales_qt.h"
#include "qt_ui/clinica/personas_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/reloj.h"

#include <QDir>
#include <QTabWidget>
#include <QTest>

namespace {

// Fills a temporary database with sample data plus one client and one pet with a full record, then
// saves ten pictures per theme: two main window screens and eight views of forms, record tabs and
// history. The clock is pinned before the data goes in, because the seeded dates are chosen around
// it. Each theme gets its own main window over the same rows, and every dialog is closed before
// the next one is built.
QString carpeta_personas() { return qEnvironmentVariable("VET_CAPTURAS"); }

// Shows the widget, gives the event loop 80 ms to lay it out and paint it, then grabs it. Showing
// a window that is already visible changes nothing, so the same dialog can be passed twice, as the
// record is for its two tabs.
void guardar(QWidget* w, const QString& nombre) {
    w->show();
    QTest::qWait(80);
    ASSERT_TRUE(w->grab().save(QDir(carpeta_personas()).filePath(nombre + ".png")));
}

TEST_F(BdTemporal, CapturasDeClientesYMascotas) {
    if (carpeta_personas().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
    auto fondo = dialogos_qt::silenciar(true);
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, while
    // the windows below are built later.
    const TodasLasPantallas pantallas;

    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    db->cargar_bd_ejemplo();
    const qint64 rosa = db->agregar_cliente("Rosa Díaz Pérez", "5587654321", "rosa@correo.mx", "Av. Juárez 12",
                                            {.descuento = 7.5, .tiene_tarjeta = true, .numero_tarjeta = "TJ-0042",
                                             .rfc = "DIPR800101ABC", .uso_cfdi = "G03", .regimen_fiscal = "612",
                                             .codigo_postal_fiscal = "06400"});
    const qint64 bola = db->agregar_mascota(rosa, "Bola", "Gato",
                                            {.raza = "Siamés", .sexo = "Hembra", .fecha_nacimiento = "2019-05-02",
                                             .peso_kg = 4.35, .alergias = "Penicilina"});

    // Seven visits with weights from 4.00 to 4.30 kg. The month is capped at 3, so i = 0 and 1
    // give January and February and i = 2 to 6 all give 2024-03-01, which keeps every visit before
    // the pinned 4 March. Only the last has a long reason with a line break in it.
    for (int i = 0; i < 7; ++i)
        db->registrar_consulta(bola, {.motivo = i == 6 ? QStringLiteral("Revisión de la herida de la pata trasera izquierda\ny vacunas")
                                                       : QStringLiteral("Control"),
                                      .peso_kg = 4.0 + i * 0.05, .temperatura = 38.5,
                                      .diagnostico = QStringLiteral("Sana"),
                                      .fecha = QStringLiteral("2024-0%1-01 10:00:00").arg(i + 1 > 3 ? 3 : i + 1)});
    // This booster fell due on 1 March, three days before the pinned date, while the one below is
    // due in May, so the card holds one overdue and one pending entry.
    db->registrar_aplicacion(bola, "vacuna", "Triple felina", {.lote = "TF-22", .fecha_aplicacion = QStringLiteral("2023-03-01"),
                                                               .fecha_refuerzo = QStringLiteral("2024-03-01")});
    db->registrar_aplicacion(bola, "desparasitacion", "Praziquantel", {.fecha_aplicacion = QStringLiteral("2024-02-01"),
                                                                       .fecha_refuerzo = QStringLiteral("2024-05-01")});

    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        VentanaPrincipal v(*db, admin, oscuro);
        v.resize(1366, 768);
        for (const QString id : {"clientes", "mascotas"}) {
            v.mostrar(id);
            guardar(&v, "ventana_" + id + tema);
        }
        // The lookup result goes in as it is, whereas the record dialogs below take the
        // dereferenced row and so need the pet or client to exist.
        FormularioCliente fc(&v, *db, db->obtener_cliente(rosa));
        guardar(&fc, "form_cliente" + tema);
        fc.close();
        FormularioMascota fm(&v, *db, db->obtener_mascota(bola));
        guardar(&fm, "form_mascota" + tema);
        fm.close();
        DialogoHistoriaClinica hc(&v, *db, *db->obtener_mascota(bola));
        guardar(&hc, "expediente_consultas" + tema);
        // Same window on its second tab, so the two record pictures differ only in the tab shown.
        hc.pestanas->setCurrentIndex(1);
        guardar(&hc, "expediente_carnet" + tema);
        hc.close();
        DialogoConsulta dc(&v, *db, *db->obtener_mascota(bola));
        guardar(&dc, "form_consulta" + tema);
        dc.close();
        DialogoAplicacion da(&v, *db, *db->obtener_mascota(bola));
        guardar(&da, "form_aplicacion" + tema);
        da.close();
        // The list is never empty here because of the seven visits above; the first row only
        // supplies the id, and the consultation is read again by it.
        DialogoVerConsulta vc(&v, *db->obtener_consulta(db->consultas_de_mascota(bola).first().entero("id")));
        guardar(&vc, "ver_consulta" + tema);
        vc.close();
        DialogoHistorialCliente dh(&v, *db, *db->obtener_cliente(rosa));
        guardar(&dh, "historial_cliente" + tema);
        dh.close();
    }
}

}  // namespace
