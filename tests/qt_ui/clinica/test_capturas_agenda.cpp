// Pictures of the appointment book on a busy day inside the main window and of its two dialogs, both
// themes; written only when VET_CAPTURAS names a folder.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/clinica/agenda_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "qt_ui/principal/todas_las_pantallas_qt.h"
#include "store/reloj.h"
#include "store/rutas.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

namespace {

// Seeds one fixed day of appointments, paints the main window and the two appointment dialogs from
// it, and saves each as a PNG. The test pins the clock, swaps in its own screen registry and
// server hook, fills the temporary database and then builds a new main window per theme, so both
// sets of pictures come from the same rows. The registry and the hooks are shared beyond this
// test, so they are copied first and put back at the end.
QString carpeta_agenda() { return qEnvironmentVariable("VET_CAPTURAS"); }

// The wait runs the Qt event loop so that layout and painting happen before the grab.
// QPixmap::save does not create folders, so the named one must exist already. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void guardar(QWidget* w, const QString& nombre) {
    w->show();
    QTest::qWait(80);
    ASSERT_TRUE(w->grab().save(QDir(carpeta_agenda()).filePath(nombre + ".png")));
}

TEST_F(BdTemporal, CapturasDeLaAgenda) {
    if (carpeta_agenda().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    // Same date as hoy below, so the seeded appointments fall on the current day of the pinned
    // clock.
    reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
    rutas::fijar_base(carpeta.path());
    auto fondo = dialogos_qt::silenciar(true);
    // Both are copies, not references: the live objects are overwritten just below, and these are
    // what the end of the test assigns back.
    const pantallas_qt::Registro guardado = pantallas_qt::registro();
    const ventana_qt::Ganchos ganchos = ventana_qt::ganchos();
    ventana_qt::ganchos().crear_servidor = [](Database&) { return std::make_unique<ServidorDePrueba>(QStringLiteral("s")); };
    pantallas_qt::registro() = pantallas_qt::Registro();
    pantallas_qt::registrar_todo(pantallas_qt::registro());

    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    db->crear_empleado("beto", "clave2", "Roberto Díaz Soto", false);
    db->crear_empleado("carla", "clave3", "Carla Méndez Ortiz", false);
    const qint64 bano = db->agregar_servicio("Baño y corte", 350.0, {.categoria = "Estética", .duracion_minutos = 60});
    const qint64 vacuna = db->agregar_servicio("Vacuna múltiple", 420.0, {.categoria = "Vacunación", .duracion_minutos = 15});
    const qint64 consulta = db->agregar_servicio("Consulta general", 1250.0, {.categoria = "Consulta", .duracion_minutos = 30});
    const qint64 rosa = db->agregar_cliente("Rosa Díaz Pérez", "5587654321", {}, {});
    const qint64 bola = db->agregar_mascota(rosa, "Bola", "Gato");
    const qint64 juan = db->agregar_cliente("Juan Pérez", "5511111111", {}, {});
    const qint64 rex = db->agregar_mascota(juan, "Rex", "Perro");
    // A second client with the same name and another phone, so the name alone does not tell the
    // two apart.
    db->agregar_cliente("Juan Pérez", "5522222222", {}, {});
    const QString hoy = QStringLiteral("2024-03-04");
    // An empty string or a zero pet id stands for "not given"; the loop below turns an empty
    // employee and a zero pet into nullopt.
    struct C {
        const char* quien;
        qint64 servicio;
        const char* hora;
        int dura;
        const char* empleado;
        qint64 mascota;
        const char* telefono;
        const char* notas;
        const char* estado;
    };
    // The rows cover the awkward cases: 12:15 falls inside the cancelled 12:00 to 12:30 slot of
    // the same employee, 16:00 takes 90 minutes although its service is set up with 60, and 23:40
    // plus 20 minutes ends exactly at midnight.
    const C citas[] = {
        {"Rosa Díaz Pérez", consulta, "09:00", 30, "beto", bola, "5587654321", "Vómito desde ayer", "Atendida"},
        {"Juan Pérez", bano, "09:30", 60, "carla", rex, "5511111111", "", ""},
        {"Señora Martha", vacuna, "10:00", 15, "beto", 0, "5544556677", "Cachorro de 2 meses", ""},
        {"Pedro Gómez", consulta, "10:30", 30, "", 0, "", "", ""},
        {"Luisa Fernández", bano, "11:00", 60, "carla", 0, "5512121212", "", "No asistió"},
        {"Jorge Ramírez", consulta, "12:00", 30, "beto", 0, "", "Llamar antes", "Cancelada"},
        {"Lucía Torres", vacuna, "12:15", 15, "beto", 0, "5598765432", "", ""},
        {"Elena Castro", consulta, "13:00", 30, "ana", 0, "", "", ""},
        {"Mario Ruiz", bano, "16:00", 90, "", 0, "5533221100", "Perro grande, traer bozal", ""},
        {"Ana María Soto", consulta, "23:40", 20, "beto", 0, "", "", ""},
    };
    for (const C& c : citas) {
        const qint64 id = db->agendar_cita(
            c.quien, c.servicio, hoy, c.hora,
            {.telefono = c.telefono, .empleado_atendio = *c.empleado ? std::optional<QString>(c.empleado) : std::nullopt,
             .duracion_minutos = c.dura, .notas = c.notas,
             .mascota_id = c.mascota ? std::optional<qint64>(c.mascota) : std::nullopt});
        // Appointments are created without a state, so the three rows that name one get it in a
        // second step.
        if (*c.estado) db->cambiar_estado_cita(id, c.estado);
    }
    // Takes the second row of the day's listing, which needs at least two appointments to exist.
    const qint64 mover = db->listar_citas_dia(hoy)[1].entero(QStringLiteral("id"));

    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        VentanaPrincipal v(*db, admin, oscuro);
        v.resize(1366, 768);
        v.mostrar("agenda");
        auto* agenda = qobject_cast<VentanaAgenda*>(v.pantalla("agenda"));
        ASSERT_TRUE(agenda);
        agenda->ui.tabla->selectRow(1);
        guardar(&v, "agenda" + tema);
        {
            // The inner block destroys the dialog before its parent window goes, so Qt never tries
            // to delete a stack object as a child.
            FormularioCita f(agenda, *db, hoy, [] { return QStringLiteral("ana"); });
            f.ui.dueno->setCurrentIndex(f.ui.dueno->findText("Rosa Díaz Pérez"));
            f.ui.mascota->setCurrentIndex(1);
            // 17:30 is the minute the 90-minute appointment of 16:00 ends, so the two touch
            // without overlapping.
            f.ui.hora->setEditText("17:30");
            f.ui.empleado->setCurrentIndex(2);
            f.ui.notas->setPlainText("Revisión de la herida");
            guardar(&f, "form_cita" + tema);
            f.close();
        }
        {
            DialogoMoverCita d(agenda, *db, *db->obtener_cita(mover));
            guardar(&d, "mover_cita" + tema);
            d.close();
        }
    }
    pantallas_qt::registro() = guardado;
    ventana_qt::ganchos() = ganchos;
    rutas::soltar_base();
}

}  // namespace
