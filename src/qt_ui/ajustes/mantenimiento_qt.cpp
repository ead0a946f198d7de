/*
 * Moves, trims and empties the program's database: export, import, removal of the sample data,
 * routine clean-up and erasing the history. The menu openers call plain functions for the first
 * three and run a modal dialog for the other two. Each path asks first and touches the store
 * afterwards. The slow steps go through one helper that works on a second connection in a worker
 * and reports back on the GUI thread, while the dialog keeps its controls off and refuses to
 * close. Import is the one path that closes the live store, so its steps must keep their order.
 */
#include "qt_ui/ajustes/mantenimiento_qt.h"

#include "plataforma/archivos.h"
#include "plataforma/fuentes.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "qt_ui/kit/ventana_anfitriona_qt.h"
#include "services/servidor_de_la_ventana.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/respaldos.h"
#include "store/rutas.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

using namespace estilos_qt;

namespace mantenimiento_qt {

// An import candidate must hold these three tables, or it is refused as belonging to some other
// program. Extra tables do not matter.
const QStringList TABLAS_ESPERADAS{QStringLiteral("ventas"), QStringLiteral("empleados"), QStringLiteral("productos")};

// The table names are matched against the names in the store's count, and the order here is the
// order of the lines on screen. A counted table without an entry here gets no line in the text and
// is left out of its total.
const QList<QPair<QString, QString>> ETIQUETAS_HISTORIAL{
    {QStringLiteral("ventas"), QStringLiteral("Ventas")},
    {QStringLiteral("venta_detalle"), QStringLiteral("Renglones de venta")},
    {QStringLiteral("devoluciones"), QStringLiteral("Devoluciones")},
    {QStringLiteral("devolucion_detalle"), QStringLiteral("Renglones de devolución")},
    {QStringLiteral("cfdis"), QStringLiteral("Facturas (CFDI)")},
    {QStringLiteral("cobros_terminal"), QStringLiteral("Cobros con terminal")},
    {QStringLiteral("turnos_caja"), QStringLiteral("Turnos de caja")},
    {QStringLiteral("movimientos_caja"), QStringLiteral("Movimientos de caja")},
    {QStringLiteral("movimientos_inventario"), QStringLiteral("Movimientos de inventario")},
    {QStringLiteral("auditoria"), QStringLiteral("Registros de auditoría")},
};

// One list serves both the figures shown and the emptying, so the user is told about the same
// folders that get emptied. The first is also where the backup taken before erasing the history is
// written, so emptying removes those backups too.
QList<CarpetaDepurable> carpetas_depurables() {
    return {{QStringLiteral("respaldos"), rutas::RESPALDOS_DIR()},
            {QStringLiteral("tickets"), rutas::TICKETS_DIR()},
            {QStringLiteral("reportes"), rutas::REPORTES_DIR()}};
}

namespace {

const QString FILTRO = QStringLiteral("Base de datos SQLite (*.db);;Todos los archivos (*.*)");
// Fixed width with the largest unit first, so file names carrying it sort by age, and it has no
// character that a file name cannot hold.
const QString ESTAMPA = QStringLiteral("yyyyMMdd_HHmmss");

// The file the store has open, or nothing when it has none of its own or cannot say (closed).
std::optional<QString> archivo_propio(Database& db) {
    // Two different situations end in the same empty answer: a store without a file and a closed
    // one. Callers must therefore treat empty as no usable path, not as proof that the store is
    // open in memory.
    try {
        return db.archivo_abierto();
    } catch (const ErrorBaseDatos&) {
        return std::nullopt;  // the caller falls back to the default file, or refuses
    }
}

// VACUUM and the erase take seconds on years of data, so they run on a connection of their own off the
// GUI thread; `listo` gets the store's error, if any, back on the GUI thread. A store without a file of
// its own has no second connection to offer: the step then runs on it, in place.
void correr_aparte(TrabajoEnSegundoPlano* trabajo, Database& db, std::function<void(Database&)> paso,
                   std::function<void(std::exception_ptr)> listo) {
    // This decides how the step runs. With a file, the step is queued and this function returns
    // before it ends; without one, both the step and listo have finished by the time it returns.
    // Callers must be ready for either order.
    const std::optional<QString> archivo = archivo_propio(db);
    if (!archivo) {
        std::exception_ptr error;
        // The error is caught here too, so that listo receives it in the same form as from the
        // worker and callers need a single way of handling failures.
        try {
            paso(db);
        } catch (...) {
            error = std::current_exception();
        }
        listo(error);
        return;
    }
    // The path and the step are moved into the job, so the worker depends neither on the caller's
    // locals nor on the live connection.
    trabajo->lanzar<std::exception_ptr>(
        [ruta = *archivo, paso = std::move(paso)]() -> std::exception_ptr {
            // An exception cannot travel from one thread to another by itself, so it is carried
            // back as the job's result, with null meaning success. The connection is opened, used
            // and destroyed inside this block, hence it is already gone when listo runs.
            try {
                Database propia(ruta);
                paso(propia);
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        },
        std::move(listo));
}

// The wait cursor over the whole program while a step runs; given back however the dialog ends.
void poner_cursor_de_espera(bool& puesto, bool si) {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The caller's
    // flag makes repeated calls harmless: asking twice for the wait cursor pushes it once, and
    // giving it back when it was not set does nothing.
    if (si == puesto) return;
    puesto = si;
    if (si)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Whether two paths name one file: by their real paths when both exist, else by their cleaned paths.
bool mismo_archivo(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    // The real path sees through symbolic links and relative parts. It is empty for a file that
    // does not exist, so without the check two different missing files would compare as equal.
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    // Purely textual: /datos/x/../a.db and /datos/a.db both clean to /datos/a.db and match,
    // whether or not the file is there. Links are not resolved on this branch.
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// A byte-for-byte copy flushed to the disk; empty on success, else why not.
QString copiar_a_disco(const QString& origen, const QString& destino) {
    // An empty failure means success, so the flush is tried after a good copy and the first thing
    // that went wrong is the one explained.
    plataforma::FallaDeArchivo f = plataforma::copiar_archivo(origen.toStdString(), destino.toStdString());
    if (f.empty()) f = plataforma::vaciar_a_disco(destino.toStdString());
    return respaldos::explicar_falla(f);
}

// The regular files directly inside `carpeta` (a missing folder has none).
QFileInfoList archivos_de(const QString& carpeta) {
    // Subfolders and symbolic links are left out, so emptying a folder does not reach below it or
    // through a link. Hidden and system files are included, so they count in the figures and go
    // with the rest.
    return QDir(carpeta).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
}

// Bytes to mebibytes with two decimals: 1572864 / 1048576 gives 1.50. The conversion to double
// comes first, since an integer division would drop the fraction.
QString megas(qint64 bytes) { return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 2); }

QPushButton* boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar) {
    return marco_qt::boton(texto, fondo, std::move(al_pulsar), {.alto = 36});
}
QPushButton* boton_neutro(const QString& texto, std::function<void()> al_pulsar) {
    return marco_qt::boton_neutro(texto, std::move(al_pulsar), {.alto = 36});
}

// The plain size hint ignores how tall the word-wrapped labels get at the dialog's width, and cut them.
void ajustar_alto(QDialog* d) {
    // Call it once the labels have their text and the hidden groups are hidden, because the height
    // is worked out from what the layout holds at that moment.
    d->setMinimumHeight(d->layout()->totalHeightForWidth(d->layout()->totalSizeHint().width()));
}

// The button may be null for a group that only shows text. The label and button end up owned by
// the group through its layout, whatever parent they had before.
QGroupBox* grupo(const QString& titulo, QLabel* etiqueta, QPushButton* boton_del_grupo, QWidget* padre) {
    auto* g = new QGroupBox(titulo, padre);
    // The group's own background shows through (the light sheet gives a label a paler band).
    if (etiqueta->styleSheet().isEmpty()) estilos_qt::estilo_propio(etiqueta, QStringLiteral("background: transparent;"));
    auto* capa = new QVBoxLayout(g);
    capa->addWidget(etiqueta);
    // Aligned left so the button keeps its own width instead of stretching across the group.
    if (boton_del_grupo) capa->addWidget(boton_del_grupo, 0, Qt::AlignLeft);
    return g;
}

}  // namespace

// Always yields a path, falling back to the default file. Code about to replace a file must use
// archivo_propio instead, since the fallback may not be the file the store is reading.
QString ruta_de(Database& db) { return archivo_propio(db).value_or(rutas::DB_PATH()); }

// Returned by reference to a single static function, so assigning to the result replaces the
// chooser for every later export. An empty answer from it means the user cancelled.
ElegirArchivo& elegir_para_guardar() {
    static ElegirArchivo f = [](QWidget* padre, const QString& titulo, const QString& sugerido, const QString& filtro) {
        return dialogos_qt::pedir_archivo_para_guardar(padre, titulo, sugerido, filtro);
    };
    return f;
}

// The same arrangement for opening, with its own static: replacing one chooser leaves the other as
// it was. The third argument is here a starting folder, not a suggested name.
ElegirArchivo& elegir_para_abrir() {
    static ElegirArchivo f = [](QWidget* padre, const QString& titulo, const QString& carpeta, const QString& filtro) {
        return dialogos_qt::pedir_archivo_para_abrir(padre, titulo, carpeta, filtro);
    };
    return f;
}

// True means the copy was written. A cancelled chooser, a refused target and a failed copy all
// give false, the last two after an error box, so the caller has nothing left to report.
bool exportar_bd(QWidget* padre, Database& db) {
    const QString sugerido = QStringLiteral("veterinaria_backup_%1.db").arg(reloj::ahora().toString(ESTAMPA));
    const std::optional<QString> ruta = elegir_para_guardar()(padre, QStringLiteral("Exportar base de datos"), sugerido, FILTRO);
    if (!ruta) return false;
    // The copy is moved over its target at the end: onto the open file it would swap the file under the
    // live connection, and every later write would go to the unlinked old one.
    if (mismo_archivo(*ruta, ruta_de(db))) {
        dialogos_qt::showerror(QStringLiteral("Error al exportar"),
                               QStringLiteral("No se puede exportar sobre la base de datos que está abierta. "
                                              "Elige otro nombre o carpeta."),
                               padre);
        return false;
    }
    try {
        // The store makes the copy itself from its open connection, so it stays open and usable
        // whether this works or fails.
        db.respaldar_a(*ruta);
    } catch (const ErrorBaseDatos& e) {
        dialogos_qt::showerror(QStringLiteral("Error al exportar"),
                               QStringLiteral("No se pudo exportar la base de datos:\n%1").arg(e.mensaje()), padre);
        return false;
    }
    dialogos_qt::showinfo(QStringLiteral("Exportación completa"),
                          QStringLiteral("Base de datos exportada a:\n%1").arg(QDir::toNativeSeparators(*ruta)), padre);
    return true;
}

// Works in two stages. Up to the close, every way out leaves the current database in place and the
// store open; from the close on, the store stays closed whatever the result, so neither ending can
// go back to normal work. True means the file was replaced.
bool importar_bd(QWidget* padre, Database& db, const LoQueCorre& corre) {
    const std::optional<QString> elegido =
        elegir_para_abrir()(padre, QStringLiteral("Importar base de datos"), QString(), FILTRO);
    if (!elegido) return false;

    // Read-only: a hot journal beside the candidate makes it unreadable rather than being rolled back into it.
    QStringList tablas;
    QString problema;
    // Both readings share one try because either can meet a file that is not a database. The list
    // of tables means something only if the problem is still empty afterwards, which is why that
    // is tested first.
    try {
        tablas = respaldos::tablas_del_archivo(*elegido);
        problema = respaldos::problema_del_archivo(*elegido);
    } catch (const ErrorBaseDatos& e) {
        problema = e.mensaje();
    }
    if (!problema.isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Error"),
                               QStringLiteral("El archivo seleccionado no es una base de datos válida:\n%1").arg(problema),
                               padre);
        return false;
    }
    // A sound SQLite file from another program passes the previous check, so this one looks for
    // tables of this system. The first one missing is enough to refuse it.
    for (const QString& t : TABLAS_ESPERADAS)
        if (!tablas.contains(t)) {
            dialogos_qt::showerror(QStringLiteral("Error"),
                                   QStringLiteral("El archivo seleccionado no parece ser una base de datos de este sistema."),
                                   padre);
            return false;
        }

    // Without a file of its own the store would not be reading what gets replaced.
    const std::optional<QString> destino = archivo_propio(db);
    // Asked before the confirmation, so the user is not made to accept the loss of the data for an
    // import that cannot take place. The default path is deliberately not used as a substitute
    // here.
    if (!destino) {
        dialogos_qt::showerror(QStringLiteral("Error al importar"),
                               QStringLiteral("La base de datos abierta no tiene un archivo propio que se pueda "
                                              "reemplazar.\n\nNo se cambió nada."),
                               padre);
        return false;
    }

    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar importación"),
                               QStringLiteral("Se va a reemplazar TODA la información del sistema por la del archivo "
                                              "elegido.\n\nLo que haya ahora se pierde. ¿Continuar?"),
                               padre))
        return false;

    // A phone write from now on would land in the file about to be replaced, and be lost.
    if (corre.apagar) corre.apagar();
    // Beside the target, so that the final step is a rename within one folder and not a second
    // long copy that could stop halfway through the live file.
    const QString temporal = *destino + QStringLiteral(".importando");
    // Listed until it is renamed into place: a kill meanwhile leaves nothing the next start keeps.
    const respaldos::CopiaEnCurso en_curso(temporal);
    // The slow, failure-prone copy is done while the old store is still open and untouched. If it
    // fails, removing the partial copy and turning the phone server back on restores the situation
    // from before the import.
    if (const QString falla = copiar_a_disco(*elegido, temporal); !falla.isEmpty()) {
        QFile::remove(temporal);
        if (corre.encender) corre.encender();
        dialogos_qt::showerror(QStringLiteral("Error al importar"),
                               QStringLiteral("No se pudo leer el archivo:\n%1\n\nNo se cambió nada; el sistema sigue "
                                              "con su información de siempre.")
                                   .arg(falla),
                               padre);
        return false;
    }

    // Nothing may reach the store once it is closed (the counters would hit it behind the last box).
    if (corre.detener) corre.detener();
    // The connection has to let go of its file before another takes its name: Windows refuses to
    // replace an open file, and elsewhere the connection would go on using the old one.
    db.close();
    QString falla;
    // A journal left beside the file belongs to a connection still writing to the old one: the next
    // opening would roll it back into the imported file.
    for (const QString& sufijo : {QStringLiteral("-journal"), QStringLiteral("-wal")})
        if (falla.isEmpty() && QFileInfo::exists(*destino + sufijo))
            falla = QStringLiteral("Otra conexión sigue escribiendo en la base de datos (existe «%1»).")
                        .arg(QDir::toNativeSeparators(*destino + sufijo));
    // The replacement is attempted only if neither side file was found. Otherwise the reason
    // already set is kept and the old database stays where it is.
    if (falla.isEmpty())
        falla = respaldos::explicar_falla(plataforma::reemplazar_a_disco(temporal.toStdString(), destino->toStdString()));
    // The phone server is not turned back on here, unlike after a failed copy: the store is
    // already closed and there would be nothing to serve. The message therefore asks for a
    // restart.
    if (!falla.isEmpty()) {
        QFile::remove(temporal);  // a copy that cannot be removed is overwritten by the next import
        dialogos_qt::showerror(QStringLiteral("Error al importar"),
                               QStringLiteral("No se pudo reemplazar la base de datos:\n%1\n\nCierra el sistema y "
                                              "vuelve a abrirlo.")
                                   .arg(falla),
                               padre);
        return false;
    }
    dialogos_qt::showinfo(QStringLiteral("Importación completa"),
                          QStringLiteral("La base de datos se reemplazó.\n\nEl sistema se va a cerrar: ábrelo de "
                                         "nuevo para trabajar con la información importada."),
                          padre);
    return true;
}

// Two passes over the sample data: the store's plan gives the figures for the question, then the
// removal returns its own. False means nothing was removed, either because nothing could be or
// because the user declined.
bool eliminar_bd_ejemplo(QWidget* padre, Database& db, EmpleadoGetter empleado_getter) {
    const QList<QPair<QString, QString>> etiquetas{
        {QStringLiteral("productos"), QStringLiteral("Productos")},     {QStringLiteral("mascotas"), QStringLiteral("Mascotas")},
        {QStringLiteral("clientes"), QStringLiteral("Clientes")},       {QStringLiteral("doctores"), QStringLiteral("Doctores")},
        {QStringLiteral("servicios"), QStringLiteral("Servicios")},     {QStringLiteral("proveedores"), QStringLiteral("Proveedores")}};
    // One line "· Kind: n" per kind whose figure is not 0, in the order of removal.
    const auto lineas = [&](const std::function<qint64(const QString&)>& cuanto) {
        QStringList r;
        for (const auto& [clave, etiqueta] : etiquetas)
            if (const qint64 n = cuanto(clave); n != 0) r.append(QStringLiteral("· %1: %2").arg(etiqueta).arg(n));
        return r.join(QLatin1Char('\n'));
    };
    // Keyed by kind so the lines can follow the order of the labels and not that of the plan. A
    // kind absent from the plan reads as a default entry, whose list of rows to remove is empty.
    QHash<QString, PlanEjemplo> plan;
    for (const PlanEjemplo& p : db.plan_bd_ejemplo()) plan.insert(p.clave, p);
    const QString quitar = lineas([&](const QString& c) { return plan.value(c).quitar.size(); });
    const QString conservar = lineas([&](const QString& c) { return plan.value(c).conservados; });
    const QString motivo = QStringLiteral("Se conservan porque los editaste o porque tienen ventas, compras, citas, "
                                          "internamientos, expediente o listas:\n%1");
    // Two cases share this exit: no sample data left at all, or some left but every row of it in
    // use or edited. The second names what is kept, so the user sees why nothing can be done.
    if (quitar.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Nada que eliminar"),
                              conservar.isEmpty() ? QStringLiteral("No quedan datos de ejemplo en el sistema.")
                                                  : QStringLiteral("No hay datos de ejemplo que se puedan quitar.\n\n") +
                                                        motivo.arg(conservar),
                              padre);
        return false;
    }
    QString pregunta = QStringLiteral("Se van a quitar los datos que vinieron de fábrica:\n\n%1\n\n").arg(quitar);
    if (!conservar.isEmpty()) pregunta += motivo.arg(conservar) + QStringLiteral("\n\n");
    pregunta += QStringLiteral("Lo que hayas agregado o editado tú NO se toca. ¿Continuar?");
    if (!dialogos_qt::askyesno(QStringLiteral("Eliminar datos de ejemplo"), pregunta, padre)) return false;
    // The closing message uses the counts returned here, not those of the plan, so it reports what
    // was really removed. A kind missing from the map counts as 0 and gets no line.
    const QMap<QString, int> quitados = db.eliminar_bd_ejemplo(usuario_de(empleado_getter));
    QString hecho = QStringLiteral("Se quitaron los datos de ejemplo:\n%1").arg(lineas([&](const QString& c) {
        return quitados.value(c);
    }));
    if (!conservar.isEmpty()) hecho += QStringLiteral("\n\nSe conservaron:\n%1").arg(conservar);
    dialogos_qt::showinfo(QStringLiteral("Listo"), hecho, padre);
    return true;
}

// Lines up by padding with spaces, so it needs a fixed-width font. A label takes 26 columns, then
// a space and the figure in 6: sales of 120 and sale lines of 340 give two lines, a rule under the
// figures and a total of 460. Tables at 0 are skipped.
QString texto_de_conteo(const QList<QPair<QString, qint64>>& conteo) {
    QStringList lineas;
    qint64 total = 0;
    for (const auto& [tabla, etiqueta] : ETIQUETAS_HISTORIAL) {
        // A table the count does not mention stays at 0 and is treated like an empty one.
        qint64 n = 0;
        for (const auto& [t, c] : conteo)
            if (t == tabla) n = c;
        total += n;
        if (n != 0) lineas.append(etiqueta.leftJustified(26) + QLatin1Char(' ') + QString::number(n).rightJustified(6));
    }
    if (lineas.isEmpty()) return QStringLiteral("No hay ningún movimiento registrado: el sistema ya está en cero.");
    // The 27 spaces are the label column plus its separator, which puts the six dashes exactly
    // over the six digits of the total.
    lineas.append(QString(27, QLatin1Char(' ')) + QStringLiteral("——————"));
    lineas.append(QStringLiteral("TOTAL").leftJustified(26) + QLatin1Char(' ') + QString::number(total).rightJustified(6));
    return lineas.join(QLatin1Char('\n'));
}

// One template for both numbers, with the plural endings as arguments. For 1 it reads El registro,
// borra, conservarlo, Se queda completo, desligado; for 3 it reads Los 3 registros, borran,
// conservarlos, Se quedan completos, desligados. Meant for 1 or more: the dialog does not ask for
// it at 0.
QString aviso_de_controlados(qint64 filas) {
    const QString plantilla = QStringLiteral(
        "· %1 de medicamentos controlados NO se %2: la ley obliga a conservarlo%3. Se queda%4 completo%5, solo "
        "desligado%6 de la venta que desaparece.");
    if (filas == 1) return plantilla.arg(QStringLiteral("El registro"), QStringLiteral("borra"), QString(), QString(), QString(), QString());
    return plantilla.arg(QStringLiteral("Los %1 registros").arg(filas), QStringLiteral("borran"), QStringLiteral("s"),
                         QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("s"));
}

// Ties each menu key to its action. The contexts are used within the call, and both dialogs live
// on the stack of their opener, so exec must return before anything of theirs is destroyed.
void registrar(pantallas_qt::Registro& registro) {
    using pantallas_qt::ContextoMenu;
    registro.abridor(QStringLiteral("exportar_bd"), [](const ContextoMenu& c) { return exportar_bd(c.ventana, c.db); });
    registro.abridor(QStringLiteral("importar_bd"), [](const ContextoMenu& c) {
        // Without a host window the three hooks stay empty and the import simply skips them. With
        // one, they hold its plain pointer, so the window must outlive the import call.
        LoQueCorre corre;
        if (VentanaAnfitriona* ventana = c.anfitriona) {
            // Back on after a failure only when it was on: a server that could not take its port stays off.
            const bool encendido = ventana->servidor_movil() && ventana->servidor_movil()->encendido();
            corre.apagar = [ventana] { ventana->apagar_tazumi_movil(); };
            corre.encender = [ventana, encendido] {
                if (encendido) ventana->encender_tazumi_movil();
            };
            corre.detener = [ventana] { ventana->detener_lo_que_corre(); };
        }
        return importar_bd(c.ventana, c.db, corre);
    });
    registro.abridor(QStringLiteral("eliminar_bd_ejemplo"), [](const ContextoMenu& c) {
        return eliminar_bd_ejemplo(c.ventana, c.db, c.empleado_getter);
    });
    registro.abridor(QStringLiteral("depurar"), [](const ContextoMenu& c) {
        DialogoDepurar d(c.ventana, c.db, c.empleado_getter);
        d.exec();
    });
    // The answer is read after exec returns: true only if the erase went through, not if the
    // dialog was merely closed.
    registro.abridor(QStringLiteral("borrar_historial"), [](const ContextoMenu& c) {
        DialogoBorrarHistorial d(c.ventana, c.db, c.empleado_getter);
        d.exec();
        return d.borrado();
    });
}

}  // namespace mantenimiento_qt

// The module's helpers (button, group, sizes) serve the two dialogs too.
using namespace mantenimiento_qt;

// ---- routine clean-up ----

DialogoDepurar::DialogoDepurar(QWidget* padre, Database& db, EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), empleado_getter_(std::move(empleado_getter)) {
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("🧹"), .titulo = QStringLiteral("Depurar sistema"), .margenes = {24, 18, 24, 20},
               .espaciado = 12, .ancho_minimo = 620});

    // The labels start empty. Their text comes from actualizar further down, which needs the three
    // of them to exist already.
    ui.tamano = marco_qt::etiqueta(QString(), {}, this);
    ui.optimizar = boton(QStringLiteral("Optimizar ahora (VACUUM)"), PRIMARIO, [this] { optimizar(); });
    cuerpo->addWidget(grupo(QStringLiteral("Base de datos"), ui.tamano, ui.optimizar, this));

    ui.carpetas = marco_qt::etiqueta(QString(), {}, this);
    ui.carpetas->setWordWrap(true);
    ui.vaciar = boton(QStringLiteral("Vaciar respaldos, tickets y reportes"), PELIGRO, [this] { vaciar_carpetas(); });
    cuerpo->addWidget(grupo(QStringLiteral("Archivos en disco"), ui.carpetas, ui.vaciar, this));

    ui.auditoria = marco_qt::etiqueta(QString(), {}, this);
    ui.eliminar_auditoria = boton(QStringLiteral("Eliminar más antiguos que…"), PELIGRO, [this] { eliminar_auditoria(); });
    cuerpo->addWidget(grupo(QStringLiteral("Registros de auditoría"), ui.auditoria, ui.eliminar_auditoria, this));

    ui.cerrar = boton_neutro(QStringLiteral("Cerrar"), [this] { accept(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.cerrar}));
    // Has to exist before the dialog is shown, because ocupado asks it without testing for null
    // and reject calls ocupado.
    trabajo_ = new TrabajoEnSegundoPlano(this);
    actualizar();
    ajustar_alto(this);
}

// A dialog destroyed in the middle of a step would otherwise leave the whole program under the
// wait cursor. When it was already given back, the flag makes this a no-op.
DialogoDepurar::~DialogoDepurar() { mantenimiento_qt::poner_cursor_de_espera(cursor_puesto_, false); }

bool DialogoDepurar::ocupado() const { return trabajo_->ocupado(); }

// Escape and the close box both end up here, so ignoring the call while the worker runs keeps the
// dialog alive for the result that comes back to it. The close button goes through accept instead
// and is covered by being disabled.
void DialogoDepurar::reject() {
    if (!ocupado()) QDialog::reject();
}

void DialogoDepurar::trabajando(bool si) {
    for (QPushButton* b : {ui.optimizar, ui.vaciar, ui.eliminar_auditoria, ui.cerrar}) b->setEnabled(!si);
    ui.optimizar->setText(si ? QStringLiteral("Optimizando…") : QStringLiteral("Optimizar ahora (VACUUM)"));
    mantenimiento_qt::poner_cursor_de_espera(cursor_puesto_, si);
}

// Reads everything again from the disk and the store, so it is called after each clean-up and not
// only at the start. A missing folder simply shows 0 files and 0.00 MB.
void DialogoDepurar::actualizar() {
    const QFileInfo archivo(mantenimiento_qt::ruta_de(db_));
    ui.tamano->setText(archivo.exists() && archivo.isFile()
                           ? QStringLiteral("Tamaño actual del archivo: %1 MB").arg(megas(archivo.size()))
                           : QStringLiteral("No se pudo leer el tamaño del archivo de base de datos."));
    QStringList partes;
    for (const auto& c : mantenimiento_qt::carpetas_depurables()) {
        const QFileInfoList archivos = archivos_de(c.ruta);
        qint64 bytes = 0;
        for (const QFileInfo& a : archivos) bytes += a.size();
        partes.append(QStringLiteral("%1: %2 archivo(s), %3 MB").arg(c.nombre).arg(archivos.size()).arg(megas(bytes)));
    }
    ui.carpetas->setText(partes.join(QStringLiteral("  ·  ")));
    ui.auditoria->setText(QStringLiteral("%1 registro(s) de auditoría guardados.").arg(db_.contar_auditoria()));
}

void DialogoDepurar::optimizar() {
    if (!dialogos_qt::askyesno(QStringLiteral("Optimizar base de datos"),
                               QStringLiteral("Esto compacta el archivo de la base de datos (VACUUM). No borra ni "
                                              "modifica ningún dato.\n\n¿Continuar?"),
                               this))
        return;
    // Must come before the call that follows: a store without its own file finishes inside that
    // call, and switching the controls off afterwards would leave them off for good.
    trabajando(true);
    // The user name is taken now, on the GUI thread, and travels as a copy; the worker does not
    // call the getter. The step uses the connection it is handed and not db_, which belongs to
    // this thread.
    mantenimiento_qt::correr_aparte(
        trabajo_, db_, [usuario = usuario_de(empleado_getter_)](Database& db) { db.optimizar_bd(usuario); },
        [this](std::exception_ptr error) {
            // First of all, on success and on failure alike, so the message appears over a dialog
            // that can be used again.
            trabajando(false);
            if (error) {
                dialogos_qt::mostrar_falla(error, this);
                return;
            }
            dialogos_qt::a_salvo(this, [this] {
                actualizar();
                dialogos_qt::showinfo(QStringLiteral("Listo"), QStringLiteral("La base de datos quedó compactada."), this);
            });
        });
}

// The list is gathered once and serves for both the question and the removal. A file that turns up
// while the question is open is therefore left alone, and the number confirmed is the most that
// can go.
void DialogoDepurar::vaciar_carpetas() {
    QFileInfoList archivos;
    for (const auto& c : mantenimiento_qt::carpetas_depurables()) archivos += archivos_de(c.ruta);
    if (archivos.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Nada que borrar"), QStringLiteral("No hay archivos guardados en esas carpetas."),
                              this);
        return;
    }
    if (!dialogos_qt::askyesno(QStringLiteral("Vaciar carpetas"),
                               QStringLiteral("Se van a borrar %1 archivo(s) de respaldos, tickets y reportes.\n\nLos "
                                              "respaldos borrados no se pueden recuperar. ¿Continuar?")
                                   .arg(archivos.size()),
                               this))
        return;
    // Counts what actually went, which may be fewer than announced: with 10 files and 2 held open
    // elsewhere the message can say 8.
    int borrados = 0;
    for (const QFileInfo& a : archivos)
        if (QFile::remove(a.absoluteFilePath())) ++borrados;  // one that cannot go is skipped
    actualizar();
    dialogos_qt::showinfo(QStringLiteral("Listo"), QStringLiteral("Se borraron %1 archivo(s).").arg(borrados), this);
}

void DialogoDepurar::eliminar_auditoria() {
    bool aceptado = false;
    // Starts at 365 days and accepts from 1 to 3650, so zero or a negative age, which would reach
    // today's records, cannot be entered.
    const int dias = QInputDialog::getInt(this, QStringLiteral("Eliminar auditoría antigua"),
                                          QStringLiteral("Eliminar los registros con más de … días:"), 365, 1, 3650, 1,
                                          &aceptado);
    // The flag is what tells a cancel apart: the returned number is then still a valid number of
    // days.
    if (!aceptado) return;
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"),
                               QStringLiteral("Se van a borrar los registros de auditoría con más de %1 días.\n\nNo se "
                                              "pueden recuperar. ¿Continuar?")
                                   .arg(dias),
                               this))
        return;
    // Runs straight on the live store in the GUI thread, without the worker, so no busy state is
    // needed around it.
    db_.eliminar_auditoria_antigua(dias, usuario_de(empleado_getter_));
    actualizar();
    dialogos_qt::showinfo(QStringLiteral("Listo"), QStringLiteral("Se eliminaron los registros antiguos."), this);
}

// ---- start from zero ----

DialogoBorrarHistorial::DialogoBorrarHistorial(QWidget* padre, Database& db, EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), empleado_getter_(std::move(empleado_getter)) {
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("🧨"), .titulo = QStringLiteral("Borrar el historial y empezar de cero"),
               .titulo_ventana = QStringLiteral("Empezar de cero"), .color = PELIGRO, .pt_titulo = PT_MEDIANA,
               .relleno = {24, 18, 24, 18}, .margenes = {24, 18, 24, 20}, .espaciado = 10, .ancho_minimo = 960});

    auto* explicacion = marco_qt::etiqueta(
        QStringLiteral("Esto borra todo el movimiento del negocio (ventas, devoluciones, facturas, cobros con terminal, "
                       "turnos y movimientos de caja, movimientos de inventario y auditoría) y deja intactos los "
                       "catálogos: productos, clientes, proveedores, empleados, doctores, servicios, promociones, "
                       "compras y la configuración."),
        {}, this);
    explicacion->setWordWrap(true);
    cuerpo->addWidget(explicacion);

    // A fixed-width font is required here, as the columns of the count are made of spaces. The
    // style is set before the label goes into its group, which leaves a label with a sheet of its
    // own untouched.
    ui.conteo = marco_qt::etiqueta(QString(), {}, this);
    // In the sheet's rule rather than setFont: the window's sheet names a family, which would win.
    estilos_qt::estilo_propio(ui.conteo, QStringLiteral("background: transparent; font-family: \"%1\", monospace;")
                                             .arg(fuentes::familia_local(QStringLiteral("Consolas"))));
    // The counts beside the inventory choice and the warnings: one above the other, a clinic's ten
    // counted tables and three warnings would not fit a 768-pixel screen.
    auto* lado_a_lado = new QHBoxLayout;
    lado_a_lado->setSpacing(12);
    auto* conteo = grupo(QStringLiteral("Lo que se va a borrar"), ui.conteo, nullptr, this);
    ui.conteo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lado_a_lado->addWidget(conteo, 0);
    auto* derecha = new QVBoxLayout;
    derecha->setSpacing(10);
    lado_a_lado->addLayout(derecha, 1);
    cuerpo->addLayout(lado_a_lado);

    ui.restaurar_stock = new QCheckBox(QStringLiteral("Devolverle al stock lo que se vendió"), this);
    // Ticked to begin with, so stock is given back unless the user decides otherwise. The value is
    // read when the erase starts, not when the box changes.
    ui.restaurar_stock->setChecked(true);
    auto* ayuda = marco_qt::etiqueta(QStringLiteral("Marcado, el inventario queda como si nunca se hubiera vendido nada. "
                                                    "Desmárcalo si el stock de hoy ya refleja lo que de verdad tienes."),
                                     QStringLiteral("ayuda"), this);
    ayuda->setWordWrap(true);
    auto* inventario = new QGroupBox(QStringLiteral("Inventario"), this);
    auto* capa_inventario = new QVBoxLayout(inventario);
    capa_inventario->addWidget(ui.restaurar_stock);
    capa_inventario->addWidget(ayuda);
    derecha->addWidget(inventario);

    ui.avisos = marco_qt::etiqueta(QString(), {}, this);
    ui.avisos->setWordWrap(true);
    ui.grupo_avisos = grupo(QStringLiteral("Antes de continuar"), ui.avisos, nullptr, this);
    derecha->addWidget(ui.grupo_avisos);
    derecha->addStretch(1);

    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Escribe %1 para confirmar:").arg(PALABRA_CONFIRMACION),
                                         QStringLiteral("etiqueta"), this));
    ui.confirmacion = new QLineEdit(this);
    cuerpo->addWidget(ui.confirmacion);
    // Reconsiders the erase button at every edit, so deleting a letter of the word turns it off
    // again.
    connect(ui.confirmacion, &QLineEdit::textChanged, this, dialogos_qt::protegido(this, [this] { evaluar(); }));

    ui.borrar = boton(QStringLiteral("Borrar el historial"), PELIGRO, [this] { borrar(); });
    ui.cancelar = boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    cuerpo->addSpacing(16);
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.borrar, ui.cancelar}));
    trabajo_ = new TrabajoEnSegundoPlano(this);
    // Placed after every control has been created: it fills the labels and ends in evaluar, which
    // uses the confirmation field and the erase button. The height is fitted next, once the
    // warnings are known to be shown or hidden.
    actualizar();
    ajustar_alto(this);
}

DialogoBorrarHistorial::~DialogoBorrarHistorial() { mantenimiento_qt::poner_cursor_de_espera(cursor_puesto_, false); }

bool DialogoBorrarHistorial::ocupado() const { return trabajo_->ocupado(); }

// While the erase runs, Escape, the close box and the cancel button have no effect: closing would
// not stop the worker, and the outcome would have no dialog to be told in.
void DialogoBorrarHistorial::reject() {
    if (!ocupado()) QDialog::reject();
}

void DialogoBorrarHistorial::trabajando(bool si) {
    mantenimiento_qt::poner_cursor_de_espera(cursor_puesto_, si);
    for (QWidget* w : std::initializer_list<QWidget*>{ui.confirmacion, ui.restaurar_stock, ui.cancelar})
        w->setEnabled(!si);
    // The erase button is not simply switched back on like the others, since whether it may be
    // used depends on the word, the total and the shift.
    ui.borrar->setText(si ? QStringLiteral("Borrando…") : QStringLiteral("Borrar el historial"));
    if (si)
        ui.borrar->setEnabled(false);
    else
        evaluar();  // last: it asks the store, which may fail
}

// Sums every counted table into total_, which the button and the last question rely on. With 120
// sales, 340 sale lines and 5 invoices, total_ is 465 and the invoice warning speaks of 5.
void DialogoBorrarHistorial::actualizar() {
    const QList<QPair<QString, qint64>> conteo = db_.contar_historial();
    total_ = 0;
    qint64 facturas = 0;
    for (const auto& [tabla, n] : conteo) {
        total_ += n;
        if (tabla == QLatin1String("cfdis")) facturas = n;
    }
    ui.conteo->setText(mantenimiento_qt::texto_de_conteo(conteo));

    // The warnings only inform. Of the three, the open shift is the one that also blocks the
    // erase, and that is enforced in evaluar; controlled medicines and invoices leave the decision
    // to the user.
    QStringList avisos;
    if (db_.turno_abierto()) avisos.append(QStringLiteral("· Hay un turno de caja abierto. Ciérralo antes de borrar."));
    if (const qint64 controlados = db_.contar_registro_controlados(); controlados > 0)
        avisos.append(mantenimiento_qt::aviso_de_controlados(controlados));
    if (facturas > 0)
        avisos.append(QStringLiteral("· Hay %1 factura(s) timbrada(s). Borrarlas aquí NO las cancela ante el SAT: el SAT "
                                     "las sigue teniendo y tú te quedas sin tu copia de un comprobante que estás "
                                     "obligado a conservar.")
                          .arg(facturas));
    ui.avisos->setText(avisos.join(QLatin1Char('\n')));
    // An empty group would show a title with nothing beneath it, so it is hidden as a whole.
    ui.grupo_avisos->setVisible(!avisos.isEmpty());
    evaluar();
}

void DialogoBorrarHistorial::evaluar() {
    // Surrounding blanks and letter case are forgiven, and the typed text is put in capitals to be
    // compared. The word itself must match in full.
    const bool palabra = ui.confirmacion->text().trimmed().toUpper() == PALABRA_CONFIRMACION;
    // The shift is asked last and afresh: the cheap conditions decide most keystrokes.
    ui.borrar->setEnabled(palabra && total_ > 0 && !db_.turno_abierto());
}

// The order is the protection: last question, then a complete backup, and only then the erase. A
// backup that fails ends the attempt with the history whole.
void DialogoBorrarHistorial::borrar() {
    if (!dialogos_qt::askyesno(QStringLiteral("Última confirmación"),
                               QStringLiteral("Se van a borrar %1 registro(s) de movimiento.\n\nEsto no se puede "
                                              "deshacer. ¿Continuar?")
                                   .arg(total_),
                               this))
        return;
    const QString carpeta = rutas::RESPALDOS_DIR();
    const QString respaldo = QDir(carpeta).filePath(
        QStringLiteral("antes_de_borrar_historial_%1.db").arg(reloj::ahora().toString(QStringLiteral("yyyyMMdd_HHmmss"))));
    try {
        // An existing folder counts as success, so this fails only when the folder is neither
        // there nor can be made. The failure takes the same exit as one of the backup itself.
        if (!QDir().mkpath(carpeta))
            throw ErrorOperacional(QStringLiteral("No se pudo crear la carpeta de respaldos «%1».").arg(carpeta));
        db_.respaldar_a(respaldo);
    } catch (const ErrorBaseDatos& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo respaldar"),
                               QStringLiteral("No se pudo guardar el respaldo previo, así que no se borró nada:\n%1")
                                   .arg(e.mensaje()),
                               this);
        return;
    }
    // Remembered once the file exists, so the closing message can tell the user where it is.
    respaldo_ = respaldo;
    // Ahead of the launch for the same reason as in the clean-up dialog: the step may end within
    // the call, and tras_borrar would then have run already.
    trabajando(true);
    // The choice about stock and the user name are read while the step is being built, on the GUI
    // thread, and copied into it, so the worker touches no control.
    mantenimiento_qt::correr_aparte(
        trabajo_, db_,
        [opciones = OpcionesBorrarHistorial{.restaurar_stock = ui.restaurar_stock->isChecked(),
                                            .empleado_usuario = usuario_de(empleado_getter_)}](Database& db) {
            db.borrar_historial(opciones);
        },
        [this](std::exception_ptr error) { tras_borrar(error); });
}

// Runs on the GUI thread with null for success. The dialog stays open after a failure, so the user
// can correct the cause and try again.
void DialogoBorrarHistorial::tras_borrar(const std::exception_ptr& error) {
    dialogos_qt::a_salvo(this, [this, error] {
        trabajando(false);
        if (error) {
            // Rethrowing is the way to learn the type of a carried error. A validation refusal
            // gets its own title here; any other type leaves this block and passes on to a_salvo.
            try {
                std::rethrow_exception(error);
            } catch (const ErrorValidacion& e) {
                dialogos_qt::showerror(QStringLiteral("No se pudo borrar"), e.mensaje(), this);
            }
            return;
        }
        // Set before the message and the close, so the menu opener finds it true once exec
        // returns.
        borrado_ = true;
        dialogos_qt::showinfo(QStringLiteral("Historial borrado"),
                              QStringLiteral("El sistema quedó en cero.\n\nSe guardó un respaldo previo en:\n%1")
                                  .arg(QDir::toNativeSeparators(respaldo_)),
                              this);
        accept();
    });
}
