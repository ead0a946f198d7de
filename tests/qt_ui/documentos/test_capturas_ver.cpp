// Pictures of the balance, book and log screens inside the main window and of the "&Ver" windows, in
// both themes, for a person to look at; written only when VET_CAPTURAS names a folder.
#include "comun/bd_temporal.h"

#include "documents/contenido_ver.h"
#include "documents/reporte.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/dobles_ventana.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "qt_ui/documentos/ver_qt.h"
#include "store/rutas.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <future>
#include <thread>

namespace {

// Photographs the report screens inside the real main window, and the "&Ver" windows around it,
// once per theme. The store is filled with twelve days of activity and the clock stays on the last
// of them. A small HTTP server on this machine plays the catalogue that the version window asks,
// so each answer, including none at all, can be staged. The paths, the contact globals and the
// server are shared by the whole test and are put back or stopped at its end.
QString carpeta_fotos() { return qEnvironmentVariable("VET_CAPTURAS"); }

// Waiting lets the window lay out and paint before the grab. A failed save marks the test as
// failed, but only this helper returns early.
void foto(QWidget* w, const QString& nombre) {
    w->show();
    QTest::qWait(120);
    ASSERT_TRUE(w->grab().save(QDir(carpeta_fotos()).filePath(nombre + ".png")));
}

// Walks backwards from March 10 to February 27, 2026, moving the clock before each record because
// the store dates them by it. It leaves the clock at 18:00 on March 10 for the caller.
void datos_de_muestra(Database& db) {
    db.cargar_bd_ejemplo();
    const Filas productos = db.buscar_productos();
    const QDate hoy(2026, 3, 10);
    for (int dia = 0; dia < 12; ++dia) {
        reloj::fijar(QDateTime(hoy.addDays(-dia), QTime(9 + dia % 8, 15)));
        // Days 0, 4 and 8 get a shift.
        if (dia % 4 == 0) {
            const qint64 t = db.abrir_turno("ana", 500.0);
            reloj::fijar(QDateTime(hoy.addDays(-dia), QTime(20, 0)));
            // March 6 closes with 430, under its opening 500, and the others with 520, so the
            // table holds both cases.
            if (dia < 12) db.cerrar_turno(t, dia == 4 ? 430.0 : 520.0);
        }
        for (int k = 0; k < 3; ++k) {
            // The minute is five times the day, 55 on day 11. A thirteenth day would ask for
            // minute 60, which is not a valid time, so this line limits the loop.
            reloj::fijar(QDateTime(hoy.addDays(-dia), QTime(10 + k, 5 * dia)));
            // Goes on through the products from one day to the next: day 2 with k = 1 takes index
            // 7, wrapped to the size of the list.
            const Fila& p = productos[(dia * 3 + k) % productos.size()];
            db.registrar_venta({Renglon{.producto_id = p.entero("id"), .nombre = p.texto("nombre"), .cantidad = 1 + k,
                                        .precio_unitario = p.real("precio_venta"), .costo_unitario = p.real("precio_costo")}},
                               k == 1 ? "Tarjeta" : "Efectivo", k == 2 ? "Rosa Díaz" : "Cliente Mostrador", 100000.0,
                               {.empleado_usuario = "ana", .tipo_venta = "CON_RECETA", .doctor_nombre = "Juan Pérez López",
                                .doctor_cedula = "1234567", .folio_receta = QStringLiteral("F-%1").arg(dia * 3 + k),
                                .paciente_nombre = k ? "Firulais" : "Michi", .precios_fijos = true,
                                .permitir_sin_stock = true});
        }
        // Alternates two actions so the log shows more than one label.
        db.registrar_auditoria("ana", dia % 2 ? "EDITAR_PRODUCTO" : "TAZUMI_MOVIL", "productos", dia,
                               QStringLiteral("Cambio de precio número %1").arg(dia));
    }
    reloj::fijar(QDateTime(hoy, QTime(18, 0)));
}

}  // namespace

TEST_F(BdTemporal, CapturasDeReportesYVer) {
    if (carpeta_fotos().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    // Keeps message boxes from stopping the run, for as long as it lives.
    auto fondo = dialogos_qt::silenciar(true);
    // The main window finds its screens in the registry, so this has to exist before the window is
    // built.
    const TodasLasPantallas pantallas;
    QTemporaryDir base;
    rutas::fijar_base(base.path());
    db->set_config("nombre_farmacia", "Veterinaria Luna");
    // The window takes the row of whoever signed in. It is the same user the sample sales and
    // shifts are stored under.
    const Fila admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    datos_de_muestra(*db);

    httplib::Server servidor;
    // The handler holds this by reference and reads it on the server's thread, so it may only
    // change while no query is running.
    std::string cuerpo;
    servidor.Get("/sistemas.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(cuerpo, "application/json");
    });
    // Any free port, so that nothing already listening on the machine gets in the way.
    const int puerto = servidor.bind_to_any_port("127.0.0.1");
    // Listening blocks, and the windows need this thread for their events.
    std::thread hilo([&] { servidor.listen_after_bind(); });
    while (!servidor.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QString url = QStringLiteral("http://127.0.0.1:%1/sistemas.json").arg(puerto);
    // Waits by running the event loop, through which the dialog can finish its query, and gives up
    // after 4000 x 5 ms, about twenty seconds.
    const auto esperar = [](DialogoVersion& d) {
        for (int i = 0; i < 4000 && d.buscando(); ++i) QTest::qWait(5);
    };
    // Globals with sample contact details; the last line of the test empties them so that they do
    // not reach other tests.
    ver_qt::CORREO = "hola@brivanto.mx";
    ver_qt::SITIO = "https://www.brivanto.mx";
    ver_qt::FACEBOOK = "https://www.facebook.com/brivanto";

    // The pages themselves, whole.
    ASSERT_TRUE(reporte::generar_compatibilidad_imagen("Veterinaria Luna", 900, ver_qt::diagnostico_equipo())
                    .save(QDir(carpeta_fotos()).filePath("pagina_compatibilidad.png")));
    const auto& n = contenido_ver::NOSOTROS;
    ASSERT_TRUE(reporte::generar_nosotros_imagen(n.marca, n.subtitulo_marca, "Veterinaria Luna", n.parrafos,
                                                 n.mision_titulo, n.mision_texto, n.cierre)
                    .save(QDir(carpeta_fotos()).filePath("pagina_nosotros.png")));
    // One sheet per key with the same short text, so the files differ only in what the key draws.
    for (const QString clave : {"ventas", "espera", "atajos", "alertas", "caja", "respaldo", "permisos", "estilo",
                                "impresion", "ejemplo", "correo", "destello", "monitor"})
        ASSERT_TRUE(reporte::generar_consejo_imagen("Veterinaria Luna", 1, 13, clave, "Texto de prueba.", clave)
                        .save(QDir(carpeta_fotos()).filePath("icono_" + clave + ".png")));
    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        // Built anew for each theme, since the theme is given to the constructor.
        VentanaPrincipal v(*db, admin, oscuro);
        v.resize(1366, 768);
        for (const QString id : {"reportes", "controlados", "auditoria"}) {
            v.mostrar(id);
            foto(&v, "ventana_" + id + tema);
        }
        // The caller owns the window it gets back. Each one is closed before the next opens.
        auto consejos = ver_qt::abrir_consejos(&v, *db);
        foto(consejos.get(), "consejo" + tema);
        consejos->close();
        auto lineamientos = ver_qt::abrir_lineamientos(&v, *db);
        // One step back from the page it opens on; the file name expects that to be the eighth.
        lineamientos->anterior();
        foto(lineamientos.get(), "lineamiento_8" + tema);
        lineamientos->close();
        auto nosotros = ver_qt::abrir_nosotros(&v, *db);
        foto(nosotros.get(), "nosotros" + tema);
        nosotros->close();
        auto compat = ver_qt::abrir_compatibilidad(&v, *db);
        foto(compat.get(), "compatibilidad" + tema);
        compat->close();
        {
            DialogoContacto c(&v, *db);
            // Done before the picture, so that the window is seen as it is after copying.
            c.copiar_correo();
            foto(&c, "contacto" + tema);
            c.close();
        }
        // Each row stages one outcome: the server's body, whether to search on opening, and the
        // address. `sin_red` points to port 1, where normally nothing listens, so the connection
        // fails; `ilegible` answers with something that is not JSON.
        const struct {
            const char* nombre;
            std::string cuerpo;
            bool buscar;
            std::optional<QString> url;
        } estados[] = {
            {"sin_catalogo", "", true, QString()},
            {"sin_buscar", "", false, url},
            {"nueva", R"({"sistemas": [{"id": "veterinaria", "descargaVersion": "2.4.0", "descargaTamanoMB": 85}]})", true, url},
            {"al_dia", R"({"sistemas": [{"id": "veterinaria", "descargaVersion": "2.3.1"}]})", true, url},
            {"ilegible", "<html>", true, url},
            {"sin_red", "", true, QStringLiteral("http://127.0.0.1:1/sistemas.json")},
        };
        for (const auto& e : estados) {
            // Set before the dialog exists, because its constructor may already start the query.
            cuerpo = e.cuerpo;
            DialogoVersion d(&v, e.buscar, e.url);
            esperar(d);
            foto(&d, QStringLiteral("version_%1").arg(e.nombre) + tema);
            d.close();
        }
        {
            // A held answer: the window is pictured while its query waits.
            std::promise<void> soltar;
            // The handler is stored as a std::function, which must be copyable; a plain future is
            // not, a shared one is.
            std::shared_future<void> liberado = soltar.get_future().share();
            servidor.Get("/lento.json", [liberado](const httplib::Request&, httplib::Response& res) {
                liberado.wait();
                res.set_content("{}", "application/json");
            });
            DialogoVersion d(&v, true, QString(url).replace("sistemas.json", "lento.json"));
            foto(&d, "version_buscando" + tema);
            // Has to come after the picture and before the wait. Without it the handler would hold
            // the server's thread, and the join at the end would not return.
            soltar.set_value();
            esperar(d);
            d.close();
        }
    }
    // Stopping makes the listening call return so that the thread can be joined; destroying it
    // unjoined would end the program.
    servidor.stop();
    hilo.join();
    rutas::soltar_base();
    ver_qt::CORREO = ver_qt::SITIO = ver_qt::FACEBOOK = QString();
}
