#include "qt_ui/principal/app_qt.h"

#include "qt_ui/principal/actualizacion_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/principal/estreno_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/principal/todas_las_pantallas_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/respaldos.h"
#include "store/errores.h"
#include "services/servidor_movil.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <memory>

namespace app_qt {

QTranslator* traducir_textos_de_qt(QApplication& app) {
    auto* traductor = new QTranslator(&app);
    if (!traductor->load(QLocale(QLocale::Spanish, QLocale::Mexico), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traductor;
        return nullptr;
    }
    app.installTranslator(traductor);
    return traductor;
}

void preparar(QApplication& app) {
    if (const auto icono = iconos_qt::icono_del_sistema()) app.setWindowIcon(*icono);
    traducir_textos_de_qt(app);
    campos_qt::preparar_campos(&app);
    pantallas_qt::registrar_todo(pantallas_qt::registro());
}

bool estrenar(Database& db) {
    if (!estreno_qt::hace_falta_estrenar(db)) return true;
    const auto [nombre, logo] = estreno_qt::pedir_nombre_y_logo(
        nullptr, [](const QString& ruta) { return sistema_qt::guardar_logo(ruta); });
    db.set_config(QStringLiteral("nombre_farmacia"), nombre);
    if (logo) db.set_config(QStringLiteral("logo_path"), *logo);
    return estreno_qt::crear_primer_admin(db, nullptr);
}

bool resolver_turno(Database& db, const Fila& empleado, QWidget* padre) {
    try {
        if (db.turno_abierto()) return true;  // whoever opened it: the drawer is shared
    } catch (const ErrorBaseDatos&) {
        return true;  // the window still opens; its shift button shows the state once readable
    }
    return caja_qt::abrir_turno(padre, db, empleado.texto(QStringLiteral("usuario")));
}

std::unique_ptr<ServidorDeLaVentana> crear_servidor(Database& db, int puerto) {
    // The server's thread reads the logo setting through its own store, never the GUI's.
    return std::make_unique<servidor_movil::ServidorMovil>(db, puerto, [](Database& suya) {
        return sistema_qt::ruta_del_logo(suya);
    });
}

VentanaPrincipal* abrir_ventana(Database& db, const Fila& empleado) {
    // Copies cut short by a kill or a power cut in an earlier run are never used: remove them.
    respaldos::limpiar_copias_a_medias();
    VentanaPrincipal* ventana = nullptr;
    try {
        ventana = new VentanaPrincipal(db, empleado, estilos_qt::tema_oscuro_guardado(db));
    } catch (...) {
        // Without a window there is no program: say why before it ends.
        dialogos_qt::showerror(QStringLiteral("No se pudo abrir el sistema"),
                               QStringLiteral("La ventana principal no se pudo abrir y el programa se va a cerrar.\n\n%1")
                                   .arg(dialogos_qt::texto_de_falla(std::current_exception())));
        return nullptr;
    }
    ventana->showMaximized();
    if (ventana->buscador) ventana->buscador->iniciar();
    ventana->encender_tazumi_movil();
    ventana->revisar_base_al_arrancar();
    ventana->avisar_del_respaldo_externo();
    return ventana;
}

int main(int argc, char** argv) {
    dialogos_qt::AplicacionProtegida app(argc, argv);
    preparar(app);

    const QStringList argumentos = app.arguments();
    const QString ruta = argumentos.size() > 1 ? argumentos.at(1) : QStringLiteral("veterinaria.db");
    Database db(ruta);  // a failure here ends the program with a non-zero status (the launcher reports it)

    try {
        estilos_qt::cargar_apariencia(db);
    } catch (...) {
        estilos_qt::aplicar_apariencia();  // the factory look rather than no program
    }

    ventana_qt::ganchos().crear_servidor = [](Database& d) { return crear_servidor(d, servidor_movil::PUERTO); };
    if (!estrenar(db)) return 0;
    const std::optional<Fila> empleado = ventana_qt::ganchos().iniciar_sesion(db);
    if (!empleado) return 0;
    if (!resolver_turno(db, *empleado)) return 0;

    if (!abrir_ventana(db, *empleado)) return 1;
    const int resultado = app.exec();
    // The last live window (a user switch may have replaced the first); retired ones are already gone.
    delete VentanaPrincipal::viva();
    return resultado;
}

}  // namespace app_qt
