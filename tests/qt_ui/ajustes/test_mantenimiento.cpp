// Keeping the database from the menu: export, import (with the phone server stopped around it), the
// sample removal, the clean-up and the start from zero, each on a real store file.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "plataforma/archivos.h"
#include "qt_ui/ajustes/configuracion_qt.h"
#include "qt_ui/ajustes/mantenimiento_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/acceso_conexion.h"
#include "store/caja_datos.h"
#include "store/respaldos.h"
#include "store/rutas.h"

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

#include <QScopeGuard>
#include <functional>
#include <future>
#include <initializer_list>
#include <sys/stat.h>
#include <thread>
#include <memory>

namespace {

// A step run off the GUI thread answers through an event: handle events until it has.
template <typename D>
void esperar(D& d) {
    while (d.ocupado()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

using dialogos_qt::Registro;
using pantallas_qt::registro;

// Gives the SHA-256 of a file's bytes, or an empty array when the path is missing, is not a
// regular file or can't be opened. Two empty results compare equal, so a before-and-after check on
// a missing file, a folder or a pipe passes without reading anything.
QByteArray huella(const QString& ruta) {
    if (!QFileInfo(ruta).isFile()) return {};  // a pipe would block the read
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Writes the bytes after creating the missing parent folders, so a test can drop a file under a
// path that nothing has made yet. The ASSERT leaves this helper, not the calling test, which goes
// on after the recorded failure.
void escribir(const QString& ruta, const QByteArray& datos) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
    f.write(datos);
}

// Reads with plain SQL in id order, which is the order of insertion here, so a test can compare
// against a literal list. There is no filter on activo: a client that was only switched off would
// still be listed.
QStringList clientes_de(Database& d) {
    QStringList nombres;
    for (const Fila& f : conexion_de(d).consultar(QStringLiteral("SELECT nombre FROM clientes ORDER BY id")))
        nombres << f.texto(QStringLiteral("nombre"));
    return nombres;
}

// The commit matters: several tests read the same file back through a second connection, and that
// one sees only what was committed.
void cliente(Database& d, const QString& nombre) {
    conexion_de(d).ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono) VALUES (?, '5512345678')"), {nombre});
    conexion_de(d).commit();
}

// Walks the menus one level per step by exact text, so a path must carry the "&" and the "…" just
// as the menu shows them. A step that isn't found gives nullptr, and callers trigger the result at
// once, so renaming an entry in the window means changing the paths here too.
QAction* accion(QMenuBar* barra, const QStringList& camino) {
    QList<QAction*> acciones = barra->actions();
    QAction* hallada = nullptr;
    for (const QString& paso : camino) {
        hallada = nullptr;
        for (QAction* a : acciones)
            if (a->text() == paso) hallada = a;
        if (!hallada) return nullptr;
        // Goes down only when the entry has a submenu; on a leaf the list stays at the same level,
        // which is fine as long as the leaf is the last step of the path.
        if (hallada->menu()) acciones = hallada->menu()->actions();
    }
    return hallada;
}

// Common ground for the tests: a temporary store with one administrator and one client, a fixed
// clock, and both file pickers replaced by one that answers from a member. The pickers, the screen
// registry and the window hooks are shared by the whole process, so SetUp copies them before
// changing them and TearDown puts them back.
class Mantenimiento : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // File names built from the time depend on this value: 09:00:00 on 4 March 2024 becomes
        // "20240304_090000" in the suggested export name and in the copy saved before an erase.
        reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
        rutas::fijar_base(carpeta.path());
        // The copies are taken before the registry is emptied below and before a derived fixture
        // sets its own hooks; taken later, TearDown would restore the test's versions.
        registro_guardado_ = registro();
        ganchos_guardados_ = ventana_qt::ganchos();
        guardar_ = mantenimiento_qt::elegir_para_guardar();
        abrir_ = mantenimiento_qt::elegir_para_abrir();
        registro() = pantallas_qt::Registro();
        mantenimiento_qt::registrar(registro());
        ServidorDePrueba::bitacora.clear();
        // Held by the fixture for the whole test, while the tests make their own shorter-lived
        // ones on top of it. TearDown lets go of it only after the windows have been deleted.
        fondo_ = std::make_unique<dialogos_qt::Silencio>(true, false);
        mantenimiento_qt::elegir_para_guardar() = [this](QWidget*, const QString& titulo, const QString& sugerido,
                                                         const QString& filtro) {
            // Notes what the caller asked for before answering, so that a test can check the
            // title, the suggested name and the filter even when the answer is a cancel.
            pedidos << QStringList{titulo, sugerido, filtro};
            return eleccion;
        };
        mantenimiento_qt::elegir_para_abrir() = mantenimiento_qt::elegir_para_guardar();
        admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
        cliente(*db, QStringLiteral("Cliente de aquí"));
    }
    void TearDown() override {
        // The observer set by the derived fixture reads the window, the server and the store
        // through captured members, so it is taken off before any of those goes away.
        plataforma::pruebas::observar_disco(nullptr);
        // The windows are gathered first and deleted afterwards. If deleting one also destroyed
        // another, its QPointer would turn null, and deleting a null pointer does nothing.
        QList<QPointer<VentanaPrincipal>> ventanas;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<VentanaPrincipal*>(w)) ventanas.append(v);
        // The windows were built on *db, so they are deleted before the base class runs its own
        // teardown.
        for (const auto& v : ventanas) delete v.data();
        fondo_.reset();
        mantenimiento_qt::elegir_para_guardar() = guardar_;
        mantenimiento_qt::elegir_para_abrir() = abrir_;
        ventana_qt::ganchos() = ganchos_guardados_;
        registro() = registro_guardado_;
        rutas::soltar_base();
        BdTemporal::TearDown();
    }

    // Another clinic's store, closed, with one client of its own; its path.
    QString otra_base(const QString& nombre, const QString& su_cliente = QStringLiteral("Cliente de la otra")) {
        const QString r = carpeta.filePath(nombre);
        Database otra(r);
        cliente(otra, su_cliente);
        return r;
    }
    // The open store still reads and writes its own file.
    void sigue_igual() {
        // Proves the store is still usable by writing through the open connection and reading
        // through a second one, which shows the row reached the file. The expected list is exact,
        // so this can be called once per test and only if the test added no other client.
        ASSERT_TRUE(db->abierta());
        cliente(*db, QStringLiteral("Escrito después"));
        Database otra(ruta);
        EXPECT_EQ(clientes_de(otra), (QStringList{"Cliente de aquí", "Escrito después"}));
    }

    // What the replaced picker answers; no value means the user cancelled. It keeps its value
    // between calls, so a test that asks twice must set or reset it in between.
    std::optional<QString> eleccion;
    // One entry per picker call: title, suggested name and filter, in that order.
    QList<QStringList> pedidos;
    // The employee the windows are opened with; its id is also used to look the same employee up
    // in an exported copy.
    Fila admin;

private:
    pantallas_qt::Registro registro_guardado_;
    ventana_qt::Ganchos ganchos_guardados_;
    mantenimiento_qt::ElegirArchivo guardar_, abrir_;
    // A pointer rather than a plain member so that TearDown can end it at a chosen moment, after
    // the windows and before the pickers are restored.
    std::unique_ptr<dialogos_qt::Silencio> fondo_;
};

// ---- export ----

TEST_F(Mantenimiento, ExportarEscribeUnaCopiaQueSeLeeDeVuelta) {
    eleccion = carpeta.filePath(QStringLiteral("exportada.db"));
    auto silencio = dialogos_qt::silenciar();
    EXPECT_TRUE(mantenimiento_qt::exportar_bd(nullptr, *db));
    ASSERT_EQ(pedidos.size(), 1);
    // The suggested name comes from the fixed clock, so it can be compared in full rather than by
    // its beginning.
    EXPECT_EQ(pedidos[0], (QStringList{"Exportar base de datos", "veterinaria_backup_20240304_090000.db",
                                       "Base de datos SQLite (*.db);;Todos los archivos (*.*)"}));
    EXPECT_EQ(silencio.registro(),
              (QList<Registro>{{"info", "Exportación completa", "Base de datos exportada a:\n" + *eleccion}}));
    // The copy is opened as a store of its own, not just checked for existence: clients and
    // employees have to be readable from it.
    Database copia(*eleccion);
    EXPECT_EQ(clientes_de(copia), QStringList{"Cliente de aquí"});
    // An employee missing from the copy becomes an empty row and fails the comparison, where
    // dereferencing the empty optional would be undefined.
    EXPECT_EQ(copia.obtener_empleado(admin.entero("id")).value_or(Fila()).texto("usuario"), "ana");

    // Cancelled: nothing asked further, no.
    eleccion.reset();
    auto otra = dialogos_qt::silenciar();
    EXPECT_FALSE(mantenimiento_qt::exportar_bd(nullptr, *db));
    EXPECT_TRUE(otra.registro().isEmpty());
}

// The open file is offered under four spellings: its own path, one with "/./", one with
// "/otra/../" and a symbolic link. A comparison of plain text would catch just the first. The
// fifth destination is in a folder that doesn't exist, and fails for that reason instead.
TEST_F(Mantenimiento, ExportarSobreLaBaseAbiertaOEnCarpetaQueNoExisteSeRechaza) {
    ASSERT_TRUE(QFile::link(ruta, carpeta.filePath(QStringLiteral("enlace.db"))));
    // Taken once before the loop and compared after each case, so the first destination that
    // damaged the open store would be named by its trace.
    const QByteArray antes = huella(ruta);
    const QString sobre_la_abierta =
        "No se puede exportar sobre la base de datos que está abierta. Elige otro nombre o carpeta.";
    const struct {
        QString destino;
        // The last case leaves this empty because what follows the fixed beginning depends on the
        // cause of the failure.
        QString mensaje;  // empty: only the start of the text is known
    } casos[] = {
        {ruta, sobre_la_abierta},
        {carpeta.path() + "/./veterinaria.db", sobre_la_abierta},
        {carpeta.path() + "/otra/../veterinaria.db", sobre_la_abierta},
        {carpeta.filePath("enlace.db"), sobre_la_abierta},
        {carpeta.filePath("no/existe/copia.db"), {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.destino.toStdString());
        eleccion = c.destino;
        auto silencio = dialogos_qt::silenciar();
        EXPECT_FALSE(mantenimiento_qt::exportar_bd(nullptr, *db));
        // Exactly one message: the error comes with no question before it and no success notice
        // after it.
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].tipo, "error");
        EXPECT_EQ(silencio.registro()[0].titulo, "Error al exportar");
        if (c.mensaje.isEmpty())
            EXPECT_TRUE(silencio.registro()[0].mensaje.startsWith("No se pudo exportar la base de datos:\n"))
                << silencio.registro()[0].mensaje.toStdString();
        else
            EXPECT_EQ(silencio.registro()[0].mensaje, c.mensaje);
        EXPECT_EQ(huella(ruta), antes);
    }
    // No half-written file may be left beside the store after the refusals.
    EXPECT_FALSE(QFileInfo::exists(ruta + ".parcial"));
    sigue_igual();
}

// ---- import ----

// A store file whose transaction was cut with its journal beside it: a read-write opening would roll the
// journal back into the file. Returns the candidate's path.
QString con_diario_caliente(const QString& carpeta) {
    // Builds the file in two stages: a store with many rows, then a raw SQLite connection that
    // leaves an update unfinished while file and journal are copied. The checks use EXPECT because
    // gtest's ASSERT macros need a function that returns void.
    const QString origen = carpeta + "/origen.db";
    {
        // The inner block closes this store before the raw connection opens the same file, so the
        // two never compete for its lock.
        Database d(origen);
        d.en_una_transaccion([&] {
            // The bulk is needed for the spill below: 2000 descriptions of 200 characters are
            // 400,000 bytes of text, far more than two cached pages can hold. With a few rows the
            // update could stay in memory and the file would remain whole.
            for (int i = 0; i < 2000; ++i)
                conexion_de(d).ejecutar(QStringLiteral("INSERT INTO productos (nombre, descripcion) VALUES (?, ?)"),
                                        {QStringLiteral("Producto %1").arg(i), QString(200, QLatin1Char('a'))});
        });
    }
    sqlite3* c = nullptr;
    EXPECT_EQ(sqlite3_open(origen.toUtf8().constData(), &c), SQLITE_OK);
    // A tiny cache spills changed pages into the file while the transaction is still open.
    EXPECT_EQ(sqlite3_exec(c, "PRAGMA cache_size = 2; BEGIN; UPDATE productos SET descripcion = 'b'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    const QString caliente = carpeta + "/caliente.db";
    // SQLite finds a journal by the database's name plus "-journal", so both copies need the same
    // stem. They are made before the ROLLBACK, while the journal still holds the old pages and the
    // file already has some new ones.
    EXPECT_TRUE(QFile::copy(origen + "-journal", caliente + "-journal"));
    EXPECT_TRUE(QFile::copy(origen, caliente));
    // Only the original is put right here. The copy keeps its half-written pages and its journal,
    // which is the state the caller wants.
    sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(c);
    return caliente;
}

// Each unsuitable file must be refused with one error, before any question, leaving the candidate
// and the open store byte for byte as they were. A sound file then gets as far as the question,
// which shows that the earlier refusals came from the check of the file.
TEST_F(Mantenimiento, ImportarRechazaLoQueNoEsUnaBaseSanaYNoCambiaNada) {
    const QString sin_empleados = carpeta.filePath("sin_empleados.db");
    {
        sqlite3* c = nullptr;
        sqlite3_open(sin_empleados.toUtf8().constData(), &c);
        // A perfectly valid SQLite file with two of the expected tables but without empleados: it
        // passes as a database and has to be refused for not belonging to this system.
        sqlite3_exec(c, "CREATE TABLE ventas (id INTEGER); CREATE TABLE productos (id INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(c);
    }
    const QString texto = carpeta.filePath("notas.db");
    escribir(texto, QByteArray("Esto es un archivo de texto, no una base de datos.\n").repeated(200));
    // Several pages of products, then garbage in the middle of the file: page 1 still reads.
    const QString danada = carpeta.filePath("danada.db");
    {
        // Enough rows to spread over many pages, so that the middle of the file is well away from
        // page 1. The block closes the store before the file is altered by hand.
        Database d(danada);
        d.en_una_transaccion([&] {
            for (int i = 0; i < 3000; ++i)
                conexion_de(d).ejecutar(QStringLiteral("INSERT INTO productos (nombre, descripcion) VALUES (?, ?)"),
                                        {QStringLiteral("Producto %1").arg(i), QString(100, QChar(u'a' + i % 26))});
        });
    }
    {
        QFile f(danada);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Integer division rounds the middle down to a multiple of 4096. For a file of 421,888
        // bytes, half is 210,944, which holds 51 whole blocks, so the write starts at 208,896. The
        // file keeps its length; only its content is wrong.
        f.seek(f.size() / 2 / 4096 * 4096);
        QByteArray basura(4096, '\0');
        // A fixed formula instead of random bytes, so the damage is the same on every run: the
        // first byte is 13, the second (7919 + 13) % 251 = 151.
        for (qsizetype i = 0; i < basura.size(); ++i) basura[i] = static_cast<char>((i * 7919 + 13) % 251);
        f.write(basura);
    }
    const QString caliente = con_diario_caliente(carpeta.path());
    // It is really hot: a copy opened for writing is rolled back.
    {
        // The trial uses a second copy because opening it changes it; the candidate itself must
        // stay hot for the case below. Its journal is copied under the new name too, or SQLite
        // would not connect the two.
        const QString prueba = carpeta.filePath("prueba_caliente.db");
        QFile::copy(caliente, prueba);
        QFile::copy(caliente + "-journal", prueba + "-journal");
        { Database abre(prueba); }
        // An ASSERT, since with equal fingerprints there was nothing to roll back and the hot
        // journal case would prove nothing.
        ASSERT_NE(huella(prueba), huella(caliente));
    }

    const QString tuberia = carpeta.filePath("tuberia.db");
    // The pipe and the folder both carry a .db name, so the extension can't be what gets them
    // refused.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tuberia).constData(), 0600), 0);
    ASSERT_TRUE(QDir(carpeta.path()).mkdir("carpeta.db"));

    const QString invalida = "El archivo seleccionado no es una base de datos válida:\n";
    const QString no_es_comun = "No es un archivo común (es una carpeta, una tubería o un dispositivo). Elige una copia "
                                "de la base de datos.\n\nDetalle: not a regular file";
    const struct {
        const char* que;
        QString archivo;
        QString mensaje;
        // False compares the whole message. True is for causes where the engine's detail is not
        // spelled out here: then the beginning, the presence of a detail and the number of line
        // breaks are checked.
        bool solo_el_comienzo = false;
    } casos[] = {
        // Each cause in its own Spanish sentence, the engine's text only as the detail.
        {"texto", texto, invalida + "El archivo no es una base de datos. Elige una copia de la base de datos (un archivo .db "
                                    "que haya hecho este sistema).\n\nDetalle: file is not a database"},
        {"sin empleados", sin_empleados, "El archivo seleccionado no parece ser una base de datos de este sistema."},
        {"diario caliente", caliente, invalida + "El archivo quedó a medio escribir", true},
        {"una página sobrescrita", danada, invalida + "El archivo está dañado (le faltan partes o tiene partes sobrescritas).", true},
        {"no existe", carpeta.filePath("falta.db"), invalida + "El archivo o su carpeta ya no está", true},
        // Opening a named pipe would wait until something wrote to it.
        {"tubería con nombre", tuberia, invalida + no_es_comun},
        {"carpeta", carpeta.filePath("carpeta.db"), invalida + no_es_comun},
    };
    // Should the import open the pipe after all, writing to it ends the wait and the case fails.
    std::promise<void> termino;
    // Waits up to 60 seconds for the test to say it has finished, and in that case leaves without
    // touching the pipe. Otherwise it opens the pipe for writing, which releases a reader stuck on
    // opening it, so a regression shows up as a failed case and not as a hung run.
    std::thread vigia([&tuberia, hecho = termino.get_future()]() mutable {
        if (hecho.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
        QFile f(tuberia);
        if (f.open(QIODevice::WriteOnly)) f.write("no es una base");
    });
    // Runs on every way out, including the early return of a failed ASSERT: destroying a thread
    // that was not joined ends the process. Being declared after the promise and the thread, it is
    // destroyed before them, so both are still there when it uses them.
    const auto al_final = qScopeGuard([&] {
        termino.set_value();
        vigia.join();
    });
    const QByteArray antes = huella(ruta);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        eleccion = c.archivo;
        // Empty for the pipe, the folder and the missing file; for those the later comparison says
        // nothing, and the message check carries the case.
        const QByteArray del_candidato = huella(c.archivo);
        auto silencio = dialogos_qt::silenciar();
        EXPECT_FALSE(mantenimiento_qt::importar_bd(nullptr, *db));
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].tipo, "error");
        EXPECT_EQ(silencio.registro()[0].titulo, "Error");
        const QString& dicho = silencio.registro()[0].mensaje;
        if (c.solo_el_comienzo) {
            EXPECT_TRUE(dicho.startsWith(c.mensaje) && dicho.contains("\n\nDetalle: ")) << dicho.toStdString();
            // Three breaks in all: one after "válida:" and two before "Detalle". A fourth would
            // mean that the engine's text was passed on with line breaks of its own.
            EXPECT_EQ(dicho.count('\n'), 3) << dicho.toStdString();  // the detail is one line
        } else {
            // Compared as std::string so that gtest prints readable text when they differ.
            EXPECT_EQ(dicho.toStdString(), c.mensaje.toStdString());
        }
        EXPECT_EQ(huella(c.archivo), del_candidato);
        EXPECT_EQ(huella(ruta), antes);
        // No working copy may be left beside the store after a refusal.
        EXPECT_FALSE(QFileInfo::exists(ruta + ".importando"));
    }
    // SQLite removes a journal once it has rolled it back, so its presence, together with the
    // unchanged fingerprint, shows the candidate was not opened in a way that repairs it.
    EXPECT_TRUE(QFileInfo::exists(caliente + "-journal"));  // never rolled back

    // A sound file, and No to the question: nothing copied.
    eleccion = otra_base("buena.db");
    auto no = dialogos_qt::silenciar(false);
    // One entry in the record means the file was accepted and the import stopped at the question,
    // before copying anything.
    EXPECT_FALSE(mantenimiento_qt::importar_bd(nullptr, *db));
    ASSERT_EQ(no.registro().size(), 1);
    EXPECT_EQ(no.registro()[0].titulo, "Confirmar importación");
    EXPECT_EQ(no.registro()[0].mensaje, "Se va a reemplazar TODA la información del sistema por la del archivo "
                                        "elegido.\n\nLo que haya ahora se pierde. ¿Continuar?");
    EXPECT_FALSE(QFileInfo::exists(ruta + ".importando"));
    sigue_igual();
}

// A store in memory has no file to replace, yet ruta_de answers with the default path for it.
// Import must refuse here instead of following that path, or it would overwrite a file this store
// never used.
TEST_F(Mantenimiento, ImportarSinArchivoPropioSeRechaza) {
    Database memoria(QStringLiteral(":memory:"));
    eleccion = otra_base("buena.db");
    // May be empty if there is no default file; the comparison below then checks that the import
    // didn't create one.
    const QByteArray del_predeterminado = huella(rutas::DB_PATH());
    auto silencio = dialogos_qt::silenciar();
    EXPECT_FALSE(mantenimiento_qt::importar_bd(nullptr, memoria));
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, "Error al importar");
    EXPECT_TRUE(memoria.abierta());
    EXPECT_EQ(huella(rutas::DB_PATH()), del_predeterminado);
    EXPECT_FALSE(QFileInfo::exists(rutas::DB_PATH() + ".importando"));
    EXPECT_EQ(mantenimiento_qt::ruta_de(memoria), rutas::DB_PATH());
}

// Runs the import from the menu of a real window, with a test server and a test cash page in place
// of the real ones. The observer notes the state of server, store and counters at each disk step,
// so the tests can check the order of the shutdown and not just its outcome.
class ImportarDesdeLaVentana : public Mantenimiento {
protected:
    void SetUp() override {
        Mantenimiento::SetUp();
        // The server hook and the cash page are both put in place before the window is built, so
        // the window works with the test versions from the start.
        ventana_qt::ganchos().crear_servidor = [this](Database&) {
            auto s = std::make_unique<ServidorDePrueba>(QStringLiteral("tel"));
            // The window gets the ownership; the fixture keeps a plain pointer just to ask whether
            // the server is on.
            servidor = s.get();
            return s;
        };
        registro().pantalla(QStringLiteral("ventas"), [this](const ContextoPantalla&) {
            auto* c = new CajaDePrueba;
            caja = c;
            return PaginaConstruida{c, {}, nullptr, c};
        });
        ventana = new VentanaPrincipal(*db, admin, false);
        ventana->show();
        // The import has to find a running server, otherwise its stopping and restarting could not
        // be seen.
        ASSERT_TRUE(ventana->encender_tazumi_movil());
        // Drops the entries left by switching the server on, so that the log holds only what the
        // import does.
        ServidorDePrueba::bitacora.clear();
        // What was running at each disk step of the import.
        plataforma::pruebas::observar_disco([this](const std::string& paso, const std::string& r) {
            // Keeps the steps that touch the ".importando" copy, plus any step called "reemplazar"
            // whatever its path. An entry reads like "vaciar servidor:no bd:abierta
            // contadores:sí".
            if (QString::fromStdString(r).contains(".importando") || paso == "reemplazar")
                pasos << QStringLiteral("%1 servidor:%2 bd:%3 contadores:%4")
                             .arg(QString::fromStdString(paso), servidor->encendido() ? "sí" : "no",
                                  db->abierta() ? "abierta" : "cerrada",
                                  ventana->timer_contadores.isActive() ? "sí" : "no");
        });
    }
    // Goes through the menu entry and not through importar_bd directly, because stopping the
    // server, the counters and the window belongs to what is tested. The tests check the result as
    // soon as this returns.
    void importar_por_el_menu() {
        accion(ventana->findChild<QMenuBar*>(), {"&Configuración", "BD", "Importar BD…"})->trigger();
    }
    // A QPointer, so a test can tell a closed window from a destroyed one.
    QPointer<VentanaPrincipal> ventana;
    ServidorDePrueba* servidor = nullptr;
    CajaDePrueba* caja = nullptr;
    QStringList pasos;
};

TEST_F(ImportarDesdeLaVentana, UnaExportacionDeOtraBaseReemplazaElArchivoYCierraLaVentana) {
    // The other clinic exports its store; that copy is imported here.
    const QString otra_ruta = otra_base("otra.db");
    const QString exportada = carpeta.filePath("de_la_otra.db");
    {
        // The file to import is made with the real export, from another store, so the test covers
        // the whole way from one clinic to the other. The picker's answer is the export's
        // destination here and the import's source further down.
        Database otra(otra_ruta);
        eleccion = exportada;
        auto s = dialogos_qt::silenciar();
        ASSERT_TRUE(mantenimiento_qt::exportar_bd(nullptr, otra));
    }
    // Filled in by the page function of the fixture, so it is null if the window never built the
    // cash page.
    ASSERT_NE(caja, nullptr);
    caja->espera.append({reloj::ahora(), Carrito()});  // a held sale does not stop the close after an import

    // The export above also writes to disk; whatever the observer noted of it must not mix with
    // the steps of the import.
    pasos.clear();
    eleccion = exportada;
    auto silencio = dialogos_qt::silenciar();
    importar_por_el_menu();
    EXPECT_EQ(silencio.registro(),
              (QList<Registro>{{"question", "Confirmar importación",
                                "Se va a reemplazar TODA la información del sistema por la del archivo elegido.\n\nLo "
                                "que haya ahora se pierde. ¿Continuar?"},
                               {"info", "Importación completa",
                                "La base de datos se reemplazó.\n\nEl sistema se va a cerrar: ábrelo de nuevo para "
                                "trabajar con la información importada."}}));
    // This is the order that protects the data: the copy is flushed with the server stopped but
    // the store still open, so a failure up to there can be undone. Only then are the counters
    // stopped and the store closed, and the file is replaced last.
    EXPECT_EQ(pasos, (QStringList{"vaciar servidor:no bd:abierta contadores:sí",
                                  "reemplazar servidor:no bd:cerrada contadores:no"}));
    // Stopped and not started again: after a successful import the program is meant to close.
    EXPECT_EQ(ServidorDePrueba::bitacora, QStringList{"apagar tel"});
    ASSERT_FALSE(ventana.isNull());
    EXPECT_FALSE(ventana->isVisible());
    EXPECT_FALSE(db->abierta());
    EXPECT_FALSE(QFileInfo::exists(ruta + ".importando"));
    // Compared before the file is opened as a store just below, so the bytes are those the import
    // left.
    EXPECT_EQ(huella(ruta), huella(exportada));
    Database nueva(ruta);
    EXPECT_EQ(clientes_de(nueva), QStringList{"Cliente de la otra"});
}

// The copy fails before the store is closed, so everything can go back to how it was: server on
// again, counters running, file untouched. Both cases use the same window, which also shows that a
// failed import doesn't prevent a second try.
TEST_F(ImportarDesdeLaVentana, UnaCopiaFallidaVuelveAEncenderElServidorYNoCambiaNada) {
    const struct {
        const char* que;
        // Puts an obstacle at the exact path where the import writes its copy, the store's path
        // plus ".importando".
        std::function<void()> preparar;
        QString frase;  // the cause's sentence, in Spanish
    } casos[] = {
        // Where the copy goes is a folder with something inside: it can be neither removed nor written.
        {"una carpeta en su lugar", [&] { escribir(ruta + ".importando/algo", "x"); },
         "Ese nombre es de una carpeta, no de un archivo. Elige otro nombre."},
        // A disk with no room left (a device that is always full).
        {"disco lleno", [&] { ASSERT_TRUE(QFile::link("/dev/full", ruta + ".importando")); },
         "El disco está lleno. Libera espacio en este equipo (por ejemplo, pasa respaldos antiguos a una memoria USB) y "
         "vuelve a intentarlo."},
    };
    eleccion = otra_base("otra.db");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        // The obstacle may be a folder or a link, so both ways of removing it are tried and the
        // one that doesn't apply does nothing. Removing the link leaves the device it points to
        // alone.
        QDir(ruta + ".importando").removeRecursively();
        QFile::remove(ruta + ".importando");
        c.preparar();
        // Without this the second case would also see the "apagar" and "encender" of the first.
        ServidorDePrueba::bitacora.clear();
        const QByteArray antes = huella(ruta);
        auto silencio = dialogos_qt::silenciar();
        importar_por_el_menu();
        // The question and then the error: the source file is sound, so the failure comes after
        // the user has agreed.
        ASSERT_EQ(silencio.registro().size(), 2);
        EXPECT_EQ(silencio.registro()[1].titulo, "Error al importar");
        const QString& m = silencio.registro()[1].mensaje;
        EXPECT_TRUE(m.startsWith("No se pudo leer el archivo:\n" + c.frase + "\n\nDetalle: ")) << m.toStdString();
        EXPECT_TRUE(m.endsWith("\n\nNo se cambió nada; el sistema sigue con su información de siempre."));
        EXPECT_EQ(ServidorDePrueba::bitacora, (QStringList{"apagar tel", "encender tel"}));
        EXPECT_TRUE(servidor->encendido());
        EXPECT_TRUE(ventana->isVisible());
        EXPECT_TRUE(ventana->timer_contadores.isActive());
        EXPECT_EQ(huella(ruta), antes);
    }
    QFile::remove(ruta + ".importando");
    sigue_igual();
}

// Here the failure comes once the store has been closed, so there is nothing to go back to: the
// server and the timers stay off and the user is asked to restart. Compare the failed copy, where
// all is switched on again.
TEST_F(ImportarDesdeLaVentana, UnReemplazoFallidoDejaLaVentanaSinNadaCorriendo) {
    // A journal beside the file belongs to a connection still writing to it: replacing is refused.
    escribir(ruta + "-journal", {});
    eleccion = otra_base("otra.db");
    const QByteArray antes = huella(ruta);
    auto silencio = dialogos_qt::silenciar();
    importar_por_el_menu();
    ASSERT_EQ(silencio.registro().size(), 2);
    EXPECT_EQ(silencio.registro()[1].titulo, "Error al importar");
    EXPECT_TRUE(silencio.registro()[1].mensaje.startsWith("No se pudo reemplazar la base de datos:\n"));
    EXPECT_TRUE(silencio.registro()[1].mensaje.endsWith("\n\nCierra el sistema y vuelve a abrirlo."));
    // The flush is noted but "reemplazar" is not, so the refusal comes before the replacing step.
    EXPECT_EQ(pasos, QStringList{"vaciar servidor:no bd:abierta contadores:sí"});
    EXPECT_EQ(ServidorDePrueba::bitacora, QStringList{"apagar tel"});
    EXPECT_TRUE(ventana->isVisible());
    // Both timers must be off while the window stays open, since the store they would work on is
    // closed.
    EXPECT_FALSE(ventana->timer_contadores.isActive());
    EXPECT_FALSE(ventana->timer_telefono.isActive());
    EXPECT_FALSE(db->abierta());
    EXPECT_FALSE(QFileInfo::exists(ruta + ".importando"));
    // A failed replacement may leave the program needing a restart, but never a changed file.
    EXPECT_EQ(huella(ruta), antes);
}

// ---- sample data ----

TEST_F(Mantenimiento, QuitarLosDatosDeEjemploDejaLoPropioYDiceQueQuitaYQueConserva) {
    db->cargar_bd_ejemplo();
    // A product added by the user, next to the sample ones; it has to survive with activo still at
    // 1.
    const qint64 propio = caja_datos::producto(*db, {.nombre = "Croquetas de la casa", .stock = 3});
    // A sample client the user corrected: it stays, and both the question and the closing message say so.
    const Fila editado = *db->obtener_cliente(
        conexion_de(*db).escalar("SELECT id FROM clientes WHERE es_ejemplo = 1 ORDER BY id LIMIT 1").toLongLong());
    // Only the phone changes; the other values are passed back as they were read. That single
    // difference is enough for the client to count as edited.
    db->editar_cliente(editado.entero("id"), editado.texto("nombre"), "4421234567", editado.texto("correo"),
                       editado.texto("direccion"));
    const QString conserva = "Se conservan porque los editaste o porque tienen ventas, compras, citas, internamientos, "
                             "expediente o listas:\n· Clientes: 1";
    {
        auto silencio = dialogos_qt::silenciar();
        EXPECT_TRUE(mantenimiento_qt::eliminar_bd_ejemplo(nullptr, *db, [] { return QStringLiteral("ana"); }));
        // The five sample clients split into four removed here and one kept in the sentence above,
        // so no client is counted on both sides.
        const QString quita = "· Productos: 28\n· Mascotas: 7\n· Clientes: 4\n· Doctores: 2\n· Servicios: 17\n"
                              "· Proveedores: 5";
        EXPECT_EQ(silencio.registro(),
                  (QList<Registro>{{"question", "Eliminar datos de ejemplo",
                                    "Se van a quitar los datos que vinieron de fábrica:\n\n" + quita + "\n\n" + conserva +
                                        "\n\nLo que hayas agregado o editado tú NO se toca. ¿Continuar?"},
                                   {"info", "Listo",
                                    "Se quitaron los datos de ejemplo:\n" + quita + "\n\nSe conservaron:\n· Clientes: 1"}}));
    }
    // Checks activo and not just that the row exists, because a row that was kept but switched off
    // would also be lost to the user.
    EXPECT_EQ(conexion_de(*db).escalar("SELECT activo FROM productos WHERE id = ?", {propio}).toInt(), 1);
    EXPECT_EQ(conexion_de(*db).escalar("SELECT activo FROM clientes WHERE id = ?", {editado.entero("id")}).toInt(), 1);
    EXPECT_EQ(conexion_de(*db).escalar("SELECT COUNT(*) FROM clientes WHERE nombre = 'Cliente de aquí' AND activo = 1").toInt(), 1);

    // What is left is kept: nothing to remove, and the notice says what stays.
    auto silencio = dialogos_qt::silenciar();
    // A second run finds only the edited client. It must say why that one stays, answer false and
    // skip the question, as there is nothing to confirm.
    EXPECT_FALSE(mantenimiento_qt::eliminar_bd_ejemplo(nullptr, *db));
    EXPECT_EQ(silencio.registro(), (QList<Registro>{{"info", "Nada que eliminar",
                                                     "No hay datos de ejemplo que se puedan quitar.\n\n" + conserva}}));
}

// Without any sample data the notice is a different one from the case where sample rows remain but
// are kept, so the user can tell the two apart.
TEST_F(Mantenimiento, SinDatosDeEjemploNoHayNadaQueEliminar) {
    auto silencio = dialogos_qt::silenciar();
    EXPECT_FALSE(mantenimiento_qt::eliminar_bd_ejemplo(nullptr, *db));
    EXPECT_EQ(silencio.registro(),
              (QList<Registro>{{"info", "Nada que eliminar", "No quedan datos de ejemplo en el sistema."}}));
}

// ---- routine clean-up ----

TEST_F(Mantenimiento, DepurarCuentaYVaciaLasCarpetasSinEntrarEnSubcarpetas) {
    // The sizes are chosen for the label: 1,048,576 + 524,288 = 1,572,864 bytes, which at
    // 1,048,576 per MB is exactly 1.50. The ten bytes of the ticket round to 0.00, and only the
    // file count shows it.
    escribir(rutas::RESPALDOS_DIR() + "/uno.db", QByteArray(1048576, 'a'));
    escribir(rutas::RESPALDOS_DIR() + "/dos.db", QByteArray(524288, 'b'));
    escribir(rutas::TICKETS_DIR() + "/t.png", QByteArray(10, 'c'));
    escribir(rutas::TICKETS_DIR() + "/sub/dentro.png", QByteArray(10, 'd'));  // a subfolder is not entered
    DialogoDepurar d(nullptr, *db);
    EXPECT_EQ(d.windowTitle(), "Depurar sistema");
    EXPECT_EQ(d.findChild<QLabel*>("encabezado")->text(), "🧹  Depurar sistema");
    EXPECT_EQ(d.ui.tamano->text(),
              QStringLiteral("Tamaño actual del archivo: %1 MB").arg(QFileInfo(ruta).size() / 1048576.0, 0, 'f', 2));
    EXPECT_EQ(d.ui.carpetas->text(),
              "respaldos: 2 archivo(s), 1.50 MB  ·  tickets: 1 archivo(s), 0.00 MB  ·  reportes: 0 archivo(s), 0.00 MB");
    {
        auto silencio = dialogos_qt::silenciar();
        // Three files are announced and deleted: two backups and one ticket. The ticket in the
        // subfolder is in neither the label's count nor the question's.
        d.ui.vaciar->click();
        EXPECT_EQ(silencio.registro(),
                  (QList<Registro>{{"question", "Vaciar carpetas",
                                    "Se van a borrar 3 archivo(s) de respaldos, tickets y reportes.\n\nLos respaldos "
                                    "borrados no se pueden recuperar. ¿Continuar?"},
                                   {"info", "Listo", "Se borraron 3 archivo(s)."}}));
    }
    // The label has to be refreshed by the dialog itself, as the test doesn't reopen it.
    EXPECT_EQ(d.ui.carpetas->text(),
              "respaldos: 0 archivo(s), 0.00 MB  ·  tickets: 0 archivo(s), 0.00 MB  ·  reportes: 0 archivo(s), 0.00 MB");
    EXPECT_TRUE(QFileInfo::exists(rutas::TICKETS_DIR() + "/sub/dentro.png"));
    auto silencio = dialogos_qt::silenciar();
    // With the folders empty the dialog goes straight to the notice, without asking for a
    // confirmation.
    d.ui.vaciar->click();
    EXPECT_EQ(silencio.registro(),
              (QList<Registro>{{"info", "Nada que borrar", "No hay archivos guardados en esas carpetas."}}));
}

TEST_F(Mantenimiento, DepurarLaAuditoriaConUnDiaCortaALas24Horas) {
    // Moves the clock before each entry, so that the store dates it in the past by itself; the
    // clock is put back to the present afterwards.
    const auto anotar = [&](const QDateTime& cuando, const QString& detalle) {
        reloj::fijar(cuando);
        db->registrar_auditoria(QStringLiteral("ana"), "PRUEBA", "sistema", std::nullopt, detalle);
    };
    const QDateTime ahora(QDate(2024, 3, 4), QTime(9, 0, 0));
    // One day is 86,400 seconds. Seen from 09:00:00 on 4 March, the entries fall at 08:59:59 and
    // 09:00:00 on the 3rd and at 08:00:00 on the 4th, so the first two lie on either side of the
    // cut-off.
    anotar(ahora.addSecs(-86401), "un segundo más de un día");
    anotar(ahora.addSecs(-86400), "un día justo");
    anotar(ahora.addSecs(-3600), "hace una hora");
    reloj::fijar(ahora);
    ASSERT_EQ(db->contar_auditoria(), 3);
    DialogoDepurar d(nullptr, *db, [] { return QStringLiteral("ana"); });
    EXPECT_EQ(d.ui.auditoria->text(), "3 registro(s) de auditoría guardados.");

    // Answers the number dialog and returns the messages that followed. The hook has to exist
    // before the click, because the click doesn't return until the dialog is closed. No value
    // means cancelling, which must leave the record empty.
    const auto purgar = [&](std::optional<int> dias) {
        AlMostrarse<QInputDialog> numero([dias](QInputDialog* dlg) {
            EXPECT_EQ(dlg->windowTitle(), "Eliminar auditoría antigua");
            EXPECT_EQ(dlg->labelText(), "Eliminar los registros con más de … días:");
            // The dialog offers a year by default and accepts from 1 to 3650 days, so zero, which
            // would reach today's entries, can't be typed.
            EXPECT_EQ(dlg->intValue(), 365);
            EXPECT_EQ(dlg->intMinimum(), 1);
            EXPECT_EQ(dlg->intMaximum(), 3650);
            if (!dias) return dlg->reject();
            dlg->setIntValue(*dias);
            dlg->accept();
        });
        auto silencio = dialogos_qt::silenciar();
        d.ui.eliminar_auditoria->click();
        return silencio.registro();
    };
    EXPECT_TRUE(purgar(std::nullopt).isEmpty());
    const QList<Registro> listo{{"question", "Confirmar",
                                 "Se van a borrar los registros de auditoría con más de 1 días.\n\nNo se pueden "
                                 "recuperar. ¿Continuar?"},
                                {"info", "Listo", "Se eliminaron los registros antiguos."}};
    EXPECT_EQ(purgar(1), listo);
    QStringList quedan;
    for (const Fila& f : db->listar_auditoria()) quedan << f.texto("detalle");
    // The newest comes first. The entry of exactly 24 hours stays, so the cut-off is strict, and
    // the purge adds its own entry. The count is 3 again (3 - 1 + 1), which is why the texts are
    // compared and not just the number.
    EXPECT_EQ(quedan, (QStringList{"Se eliminaron 1 registro(s) de auditoría con más de 1 días de antigüedad.",
                                   "hace una hora", "un día justo"}));
    EXPECT_EQ(d.ui.auditoria->text(), "3 registro(s) de auditoría guardados.");
    // None old enough: the same words, nothing written.
    EXPECT_EQ(purgar(1), listo);
    // A purge that deletes nothing writes no entry either, or this would be 4.
    EXPECT_EQ(db->contar_auditoria(), 3);
}

TEST_F(Mantenimiento, DepurarOptimizaYCerrarAcepta) {
    DialogoDepurar d(nullptr, *db, [] { return QStringLiteral("ana"); });
    d.show();
    {
        auto silencio = dialogos_qt::silenciar();
        // The click already passes through the question, answered by silencio, and then starts the
        // work. silencio must outlive the wait, because the closing notice comes only when the
        // work ends.
        d.ui.optimizar->click();
        // Compacting runs off the GUI thread: nothing else can start and the dialog stays until it ends.
        ASSERT_TRUE(d.ocupado());
        EXPECT_EQ(d.ui.optimizar->text(), "Optimizando…");
        for (QPushButton* b : {d.ui.optimizar, d.ui.vaciar, d.ui.eliminar_auditoria, d.ui.cerrar})
            EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
        // While the store is being compacted a request to close is ignored, so the dialog can't go
        // away under the running work.
        d.reject();
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        // Handles events until the dialog is free again; without it neither the buttons nor the
        // cursor nor the closing notice would arrive.
        esperar(d);
        EXPECT_EQ(d.ui.optimizar->text(), "Optimizar ahora (VACUUM)");
        for (QPushButton* b : {d.ui.optimizar, d.ui.vaciar, d.ui.eliminar_auditoria, d.ui.cerrar})
            EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(silencio.registro(),
                  (QList<Registro>{{"question", "Optimizar base de datos",
                                    "Esto compacta el archivo de la base de datos (VACUUM). No borra ni modifica ningún "
                                    "dato.\n\n¿Continuar?"},
                                   {"info", "Listo", "La base de datos quedó compactada."}}));
    }
    // The compacting leaves an audit entry, and the label already shows it without reopening the
    // dialog.
    EXPECT_EQ(d.ui.auditoria->text(), "1 registro(s) de auditoría guardados.");
    d.ui.cerrar->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);

    // A missing file reads as such: a store in memory, and no default file in the program folder.
    rutas::fijar_base(carpeta.filePath("vacia"));
    // With no file of its own the dialog falls back on the default path, which now lies in a
    // folder with no store in it, so the size can't be read.
    Database memoria(QStringLiteral(":memory:"));
    DialogoDepurar sin_archivo(nullptr, memoria);
    EXPECT_EQ(sin_archivo.ui.tamano->text(), "No se pudo leer el tamaño del archivo de base de datos.");
}

// ---- start from zero ----

class EmpezarDeCero : public Mantenimiento {
protected:
    // Adds one sale of one line, which makes two movement records. The tests below count from
    // there: total 2, and a stock of 1 + 3 = 4 once the sale is given back.
    void SetUp() override {
        Mantenimiento::SetUp();
        // 3 sold, stock already lowered to 1.
        bozal = caja_datos::producto(*db, {.nombre = "Bozal", .stock = 1});
        venta_id = caja_datos::venta(*db, {.fecha = "2024-03-01 10:00:00", .lineas = {{bozal, "Bozal", 3, 10.0}}});
    }
    // Adds n controlled-drug records tied to the sale; calls add up, so 1 and then 2 leaves three.
    // They are committed so that other connections see them.
    void controlados(int n) {
        for (int i = 0; i < n; ++i)
            conexion_de(*db).ejecutar("INSERT INTO registro_controlados (fecha, venta_id, producto_id, nombre_producto, "
                                      "cantidad) VALUES ('2024-03-01 10:00:00', ?, ?, 'Bozal', 1)",
                                      {venta_id, bozal});
        conexion_de(*db).commit();
    }
    // Asks the table each time, so a value read before an erase can be set against one read after
    // it.
    qint64 stock() { return conexion_de(*db).escalar("SELECT stock FROM productos WHERE id = ?", {bozal}).toLongLong(); }
    qint64 bozal = 0, venta_id = 0;
};

TEST_F(EmpezarDeCero, ElBotonPideLaPalabraAlgoQueBorrarYNingunTurnoAbierto) {
    DialogoBorrarHistorial d(nullptr, *db);
    EXPECT_EQ(d.windowTitle(), "Empezar de cero");
    EXPECT_EQ(d.findChild<QLabel*>("encabezado")->text(), "🧨  Borrar el historial y empezar de cero");
    // One sale and its one line.
    EXPECT_EQ(d.total(), 2);
    const struct {
        const char* texto;
        bool habilitado;
    } casos[] = {{"", false}, {"BORRA", false}, {"BORRAR", true}, {"  borrar ", true}, {"BoRrAr", true},
                 {"BORRARR", false}, {"B ORRAR", false}};
    for (const auto& c : casos) {
        d.ui.confirmacion->setText(c.texto);
        EXPECT_EQ(d.ui.borrar->isEnabled(), c.habilitado) << c.texto;
    }
    // A shift opened elsewhere counts at the next keystroke.
    otra_conexion()->abrir_turno("ana", 100.0);
    d.ui.confirmacion->setText("BORRA");
    d.ui.confirmacion->setText("BORRAR");
    EXPECT_FALSE(d.ui.borrar->isEnabled());

    // With the shift open when it opens: the warning, and the button stays off.
    DialogoBorrarHistorial con_turno(nullptr, *db);
    // isHidden and not isVisible: the dialog is never shown, so isVisible would be false whatever
    // the warning's state.
    EXPECT_FALSE(con_turno.ui.grupo_avisos->isHidden());
    EXPECT_EQ(con_turno.ui.avisos->text(), "· Hay un turno de caja abierto. Ciérralo antes de borrar.");
    con_turno.ui.confirmacion->setText("BORRAR");
    EXPECT_FALSE(con_turno.ui.borrar->isEnabled());

    // Nothing to erase.
    db->close();
    // A newly created file, so there is no movement at all.
    db = std::make_unique<Database>(carpeta.filePath("vacia.db"));
    DialogoBorrarHistorial vacio(nullptr, *db);
    EXPECT_EQ(vacio.total(), 0);
    EXPECT_EQ(vacio.ui.conteo->text(), "No hay ningún movimiento registrado: el sistema ya está en cero.");
    EXPECT_TRUE(vacio.ui.grupo_avisos->isHidden());
    // The right word alone isn't enough: with a total of 0 the button stays off.
    vacio.ui.confirmacion->setText("BORRAR");
    EXPECT_FALSE(vacio.ui.borrar->isEnabled());
}

TEST_F(EmpezarDeCero, CuentasYAvisosDeControladosYFacturas) {
    // The singular and the plural are separate sentences, not one with a number put in, so both
    // are written out in full.
    EXPECT_EQ(mantenimiento_qt::aviso_de_controlados(1),
              "· El registro de medicamentos controlados NO se borra: la ley obliga a conservarlo. Se queda completo, "
              "solo desligado de la venta que desaparece.");
    EXPECT_EQ(mantenimiento_qt::aviso_de_controlados(3),
              "· Los 3 registros de medicamentos controlados NO se borran: la ley obliga a conservarlos. Se quedan "
              "completos, solo desligados de la venta que desaparece.");
    {
        DialogoBorrarHistorial d(nullptr, *db);
        // Only the tables that have rows get a line, and the total is their sum. The columns are
        // padded with spaces, so a longer label would shift the expected text.
        EXPECT_EQ(d.ui.conteo->text(), QStringLiteral("Ventas                          1\n"
                                                      "Renglones de venta              1\n"
                                                      "                           ——————\n"
                                                      "TOTAL                           2"));
        EXPECT_TRUE(d.ui.grupo_avisos->isHidden());
    }
    controlados(1);
    {
        DialogoBorrarHistorial d(nullptr, *db);
        EXPECT_EQ(d.ui.avisos->text(), mantenimiento_qt::aviso_de_controlados(1));
    }
    controlados(2);
    conexion_de(*db).ejecutar("INSERT INTO cfdis (venta_id, fecha, estado, receptor_rfc, receptor_nombre, total) "
                              "VALUES (?, '2024-03-01 10:00:00', 'timbrada', 'XAXX010101000', 'Ana', 30)",
                              {venta_id});
    conexion_de(*db).commit();
    db->abrir_turno("ana", 0.0);
    DialogoBorrarHistorial d(nullptr, *db);
    EXPECT_FALSE(d.ui.grupo_avisos->isHidden());
    // The warnings have a fixed order: the open shift, then the controlled drugs, then the stamped
    // invoices.
    EXPECT_EQ(d.ui.avisos->text(),
              "· Hay un turno de caja abierto. Ciérralo antes de borrar.\n" + mantenimiento_qt::aviso_de_controlados(3) +
                  "\n· Hay 1 factura(s) timbrada(s). Borrarlas aquí NO las cancela ante el SAT: el SAT las sigue "
                  "teniendo y tú te quedas sin tu copia de un comprobante que estás obligado a conservar.");
    EXPECT_TRUE(d.ui.conteo->text().contains("Facturas (CFDI)                 1\n"));
    EXPECT_TRUE(d.ui.conteo->text().contains("Turnos de caja                  1\n"));
    // Sale, line, invoice and shift make 4. The three controlled-drug records are left out because
    // they are not erased.
    EXPECT_TRUE(d.ui.conteo->text().endsWith("TOTAL                           4"));
}

// Runs the erase twice on the same store, first giving the sold units back to stock and then
// leaving the stock alone. Both runs must save a copy of the history first, and the two copies
// must outlive the pruning of automatic backups.
TEST_F(EmpezarDeCero, BorrarRespaldaPrimeroYElRespaldoSobreviveALosAutomaticos) {
    for (const bool restaurar : {true, false}) {
        SCOPED_TRACE(restaurar ? "devolviendo al stock" : "sin tocar el stock");
        if (!restaurar) {
            // The first pass erased the history, so the second needs a new sale to have something
            // to erase. The clock moves half an hour because the copy's name comes from the time,
            // and both copies are looked for at the end.
            caja_datos::venta(*db, {.fecha = "2024-03-02 10:00:00", .lineas = {{bozal, "Bozal", 2, 10.0}}});
            reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 30, 0)));
        }
        // Read after the sale of this pass has been added, so the difference below comes only from
        // the erase.
        const qint64 stock_antes = stock();
        const auto conteo_antes = db->contar_historial();
        DialogoBorrarHistorial d(nullptr, *db, [] { return QStringLiteral("ana"); });
        d.ui.restaurar_stock->setChecked(restaurar);
        d.ui.confirmacion->setText("borrar");
        ASSERT_TRUE(d.ui.borrar->isEnabled());
        auto silencio = dialogos_qt::silenciar();
        d.show();
        d.ui.borrar->click();
        // The erase runs off the GUI thread: nothing can be typed, ticked or pressed, and the dialog stays.
        ASSERT_TRUE(d.ocupado());
        EXPECT_EQ(d.ui.borrar->text(), "Borrando…");
        for (QWidget* w : std::initializer_list<QWidget*>{d.ui.borrar, d.ui.cancelar, d.ui.confirmacion, d.ui.restaurar_stock})
            EXPECT_FALSE(w->isEnabled());
        d.reject();
        // Asked while the work is running: the dialog may not report the history as erased before
        // it has finished.
        EXPECT_FALSE(d.borrado());
        esperar(d);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        const QString respaldo = rutas::RESPALDOS_DIR() + "/antes_de_borrar_historial_" +
                                 reloj::ahora().toString("yyyyMMdd_HHmmss") + ".db";
        EXPECT_EQ(silencio.registro(),
                  (QList<Registro>{{"question", "Última confirmación",
                                    QStringLiteral("Se van a borrar %1 registro(s) de movimiento.\n\nEsto no se puede "
                                                   "deshacer. ¿Continuar?")
                                        .arg(d.total())},
                                   {"info", "Historial borrado",
                                    "El sistema quedó en cero.\n\nSe guardó un respaldo previo en:\n" + respaldo}}));
        EXPECT_TRUE(d.borrado());
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.respaldo(), respaldo);
        // In the first pass the three units sold come back, 1 + 3 = 4; in the second the box is
        // unticked and the stock doesn't move.
        EXPECT_EQ(stock(), restaurar ? stock_antes + 3 : stock_antes);
        qint64 quedan = 0;
        // The audit table is left out of the sum; the other tables must all be empty.
        for (const auto& [t, n] : db->contar_historial()) quedan += t == "auditoria" ? 0 : n;
        EXPECT_EQ(quedan, 0);
        Database copia(respaldo);
        // The copy holds the full counts from before, which proves it was taken before anything
        // was deleted.
        EXPECT_EQ(copia.contar_historial(), conteo_antes);
    }
    // 25 automatic backups, a minute apart, never prune the copies taken before the erase. (Reopened: a
    // store that was new at opening spares every older copy, which would prove nothing.)
    db = std::make_unique<Database>(ruta);
    for (int i = 0; i < 25; ++i) {
        reloj::fijar(QDateTime(QDate(2024, 3, 5), QTime(8, i)));
        respaldos::crear_respaldo(*db);
    }
    // Reaching exactly the limit shows that the pruning really took place, so the survival of the
    // two copies below means something.
    EXPECT_EQ(respaldos::respaldos_ordenados().size(), respaldos::MAXIMO_RESPALDOS);
    EXPECT_TRUE(QFileInfo::exists(rutas::RESPALDOS_DIR() + "/antes_de_borrar_historial_20240304_090000.db"));
    EXPECT_TRUE(QFileInfo::exists(rutas::RESPALDOS_DIR() + "/antes_de_borrar_historial_20240304_093000.db"));
}

// Two ways of not erasing. If the backup can't be saved, the erase never starts; if the store
// refuses the erase, the backup already made is kept. In both the dialog stays unaccepted and
// reports nothing as erased.
TEST_F(EmpezarDeCero, SinRespaldoNoSeBorraYUnTurnoAbiertoALaMitadSeDice) {
    const auto conteo = db->contar_historial();
    const qint64 stock_antes = stock();
    // "respaldos" is a file: no backup can be written.
    escribir(rutas::RESPALDOS_DIR(), "no es una carpeta");
    {
        DialogoBorrarHistorial d(nullptr, *db);
        d.ui.confirmacion->setText("BORRAR");
        auto silencio = dialogos_qt::silenciar();
        d.ui.borrar->click();
        // No wait here: the backup fails before any work leaves the GUI thread, so the question
        // and the error are both recorded when the click returns.
        ASSERT_EQ(silencio.registro().size(), 2);
        EXPECT_EQ(silencio.registro()[1].titulo, "No se pudo respaldar");
        EXPECT_TRUE(silencio.registro()[1].mensaje.startsWith(
            "No se pudo guardar el respaldo previo, así que no se borró nada:\n"));
        EXPECT_FALSE(d.borrado());
        EXPECT_EQ(d.result(), 0);
        EXPECT_EQ(db->contar_historial(), conteo);
        EXPECT_EQ(stock(), stock_antes);
    }
    // Takes the obstacle away so that the second half can save its backup.
    QFile::remove(rutas::RESPALDOS_DIR());

    // The shift opens elsewhere between the last keystroke and the click: the store refuses, the backup stays.
    DialogoBorrarHistorial d(nullptr, *db);
    d.ui.confirmacion->setText("BORRAR");
    // The button must be on at this point, or the click below would do nothing and the store's own
    // refusal would not be tested.
    ASSERT_TRUE(d.ui.borrar->isEnabled());
    otra_conexion()->abrir_turno("ana", 100.0);
    auto silencio = dialogos_qt::silenciar();
    d.ui.borrar->click();
    esperar(d);
    ASSERT_EQ(silencio.registro().size(), 2);
    EXPECT_EQ(silencio.registro()[1],
              (Registro{"error", "No se pudo borrar", "Hay un turno de caja abierto. Ciérralo antes de borrar el historial."}));
    EXPECT_FALSE(d.borrado());
    EXPECT_TRUE(QFileInfo::exists(d.respaldo()));
    // Only the first entry is compared, because the shift that was just opened changes the shift
    // count, and the whole set would differ for that reason alone.
    EXPECT_EQ(db->contar_historial().first(), conteo.first());
    // Refused, the dialog is as before: the word can be typed again, and the button follows the shift.
    EXPECT_EQ(d.ui.borrar->text(), "Borrar el historial");
    EXPECT_TRUE(d.ui.confirmacion->isEnabled());
    EXPECT_TRUE(d.ui.cancelar->isEnabled());
    EXPECT_FALSE(d.ui.borrar->isEnabled());
}

// ---- the menu ----

TEST_F(Mantenimiento, LasCincoEntradasDelMenuTienenSuVentana) {
    for (const char* id : {"exportar_bd", "importar_bd", "eliminar_bd_ejemplo", "depurar", "borrar_historial"})
        EXPECT_NE(registro().abridor_de(id), nullptr) << id;
    VentanaPrincipal v(*db, admin, false);
    QMenuBar* barra = v.findChild<QMenuBar*>();
    {
        // Set up before the trigger: the entry opens a dialog that keeps the trigger from
        // returning, and this closes it as soon as it appears.
        AlMostrarse<DialogoDepurar> abierto([](DialogoDepurar* d) { d->ui.cerrar->click(); });
        accion(barra, {"&Configuración", "BD", "Depurar Sistema…"})->trigger();
    }
    {
        AlMostrarse<DialogoBorrarHistorial> abierto([](DialogoBorrarHistorial* d) { d->ui.cancelar->click(); });
        accion(barra, {"&Configuración", "BD", "Empezar de cero (borrar historial)…"})->trigger();
    }
    // With both pickers cancelled, each entry asks for a file once and then stops: no message, and
    // the store stays open.
    eleccion.reset();
    auto silencio = dialogos_qt::silenciar();
    accion(barra, {"&Configuración", "BD", "Exportar BD…"})->trigger();
    accion(barra, {"&Configuración", "BD", "Importar BD…"})->trigger();
    EXPECT_EQ(pedidos.size(), 2);
    // The second request is the import's, as the export was triggered first.
    EXPECT_EQ(pedidos[1][0], "Importar base de datos");
    EXPECT_TRUE(silencio.registro().isEmpty());
    EXPECT_TRUE(db->abierta());
}

}  // namespace
