// Automatic backups: the copy itself, the names, the pruning of both prefixes and the reminder.
#include "store/acceso_conexion.h"
#include "store/respaldos.h"

#include "comun/bd_temporal.h"
#include "store/reloj.h"
#include "store/rutas.h"
#include "plataforma/archivos.h"
#include "comun/mensajes.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// Gives the backup tests a temporary store whose backups folder is redirected inside the temporary
// folder. Tests fix the clock before copying, because a copy's file name carries its time, then
// compare the folder listing or reopen the copy as a Database. The helpers plant empty files with
// backup names, read back what pruning left, and kill a child process in mid copy.
class Respaldos : public BdTemporal {
protected:
    // The base class goes first because the folder and `ruta` come from it. The base path must be
    // redirected before RESPALDOS_DIR is read, since the folder name is derived from it.
    void SetUp() override {
        BdTemporal::SetUp();
        // An existing clinic file: a file new at opening spares older copies from pruning (tested apart).
        db = std::make_unique<Database>(ruta);
        rutas::fijar_base(QDir(BdTemporal::carpeta.path()).filePath(QStringLiteral("programa")));
        dir_respaldos = rutas::RESPALDOS_DIR();
        // Stops the test here if the redirection did not take, before a planted file or a
        // removeRecursively could touch a folder outside the temporary one.
        ASSERT_EQ(dir_respaldos, QDir(BdTemporal::carpeta.path()).filePath(QStringLiteral("programa/respaldos")));
    }
    // Undoes the redirection made in SetUp, so that it does not carry over to the next test run in
    // the same process.
    void TearDown() override {
        rutas::soltar_base();
        BdTemporal::TearDown();
    }
    // An empty file with a backup's name, as older runs and older versions leave them.
    void poner(const QString& nombre) {
        // A fresh fixture has no backups folder, so the helper makes it. A failed ASSERT leaves
        // only this helper, not the test that called it.
        ASSERT_TRUE(QDir().mkpath(dir_respaldos));
        QFile f(QDir(dir_respaldos).filePath(nombre));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Keeps the order in which the backup code ranks the copies, which is what the ordering and
    // pruning tests compare. The loop's `ruta` hides the member of the same name.
    QStringList nombres() const {
        QStringList r;
        for (const QString& ruta : respaldos::respaldos_ordenados()) r.append(QFileInfo(ruta).fileName());
        return r;
    }
    // Looks at the folder itself instead of asking the backup code: hidden files and partial
    // copies are listed too, sorted by name, so leftovers show up.
    QStringList archivos_en_carpeta() const { return QDir(dir_respaldos).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // The day is padded to two digits, so vet(3) gives veterinaria_respaldo_20250103_120000.db.
    // The day is not checked, so callers must stay within 1 to 31.
    static QString vet(int dia, const char* hora = "120000") {
        return QStringLiteral("veterinaria_respaldo_202501%1_%2.db").arg(dia, 2, 10, QLatin1Char('0')).arg(QLatin1String(hora));
    }
    // Same date layout under the other prefix: farm(2) is older than vet(3) by date, and a plain
    // sort by name would mix the two up.
    static QString farm(int dia, const char* hora = "120000") {
        return QStringLiteral("farmacia_respaldo_202501%1_%2.db").arg(dia, 2, 10, QLatin1Char('0')).arg(QLatin1String(hora));
    }

    // Runs `copiar` on a store of its own in a child process that is killed at the copy's rename; whether
    // it died that way.
    bool muere_al_renombrar(const std::function<void(Database&)>& copiar) {
        // The child gets its own copy of the process, so the disk observer and the kill below
        // never reach the test itself. A failed fork returns false and the caller's ASSERT_TRUE
        // reports it.
        const pid_t hijo = fork();
        if (hijo < 0) return false;
        if (hijo == 0) {
            // The observer hears of the "reemplazar" step before the rename is done, so dying here
            // leaves a finished partial file that has not yet taken its final name. SIGKILL lets
            // no destructor or handler tidy up.
            plataforma::pruebas::observar_disco([](const std::string& paso, const std::string&) {
                if (paso == "reemplazar") ::kill(::getpid(), SIGKILL);
            });
            // A SQLite connection must not be used across a fork, so the child opens the file anew
            // instead of using the inherited `db`.
            Database propia(ruta);
            // If the copy gets past its rename, or never reaches one, the child leaves with
            // _exit(0), which skips the test framework's own shutdown; the parent then sees a
            // normal exit and returns false.
            copiar(propia);
            ::_exit(0);
        }
        int estado = 0;
        // True only for a death by SIGKILL. A normal exit, a crash by another signal or a failed
        // wait all count as false, and `estado` is read only after waitpid has filled it.
        return ::waitpid(hijo, &estado, 0) == hijo && WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL;
    }

    QString dir_respaldos;
};

TEST_F(Respaldos, NombreConLaHoraLocal) {
    EXPECT_EQ(respaldos::nombre_de_respaldo(QDateTime(QDate(2025, 3, 14), QTime(9, 30, 15))),
              QStringLiteral("veterinaria_respaldo_20250314_093015.db"));
    // Without an argument the name takes the time from the clock fixed here. Single digits are
    // padded: 23:05:09 becomes 230509, which keeps names of one prefix sortable as text.
    reloj::fijar(QDateTime(QDate(2026, 12, 1), QTime(23, 5, 9)));
    EXPECT_EQ(respaldos::nombre_de_respaldo(), QStringLiteral("veterinaria_respaldo_20261201_230509.db"));
}

TEST_F(Respaldos, ConstantesDelFormato) {
    // 1200000 ms is 20 minutes: 20 x 60 x 1000.
    EXPECT_EQ(respaldos::INTERVALO_RESPALDO_PERIODICO_MS, 1200000);
    EXPECT_EQ(respaldos::MAXIMO_RESPALDOS, 20);
    EXPECT_EQ(respaldos::PREFIJOS, QStringList({QStringLiteral("veterinaria_respaldo_"), QStringLiteral("farmacia_respaldo_")}));
    EXPECT_EQ(respaldos::DIAS_ENTRE_AVISOS_EXTERNOS, 30);
    const QStringList parrafos = respaldos::TEXTO_RESPALDO_EXTERNO.split(QStringLiteral("\n\n"));
    // An ASSERT, because at(0) and at(1) below would be out of range if the text did not split
    // into two paragraphs at its blank line.
    ASSERT_EQ(parrafos.size(), 2);
    EXPECT_TRUE(parrafos.at(0).endsWith(QStringLiteral("(carpeta 'respaldos').")));
    EXPECT_TRUE(parrafos.at(1).contains(QStringLiteral("nube — así")));
}

TEST_F(Respaldos, LaCopiaEsLaBaseCompletaEnUnaCarpetaPrivada) {
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (nombre, categoria) VALUES (?, ?)"),
                      {QStringLiteral("Croquetas"), QStringLiteral("Alimento")});
    // A write leaves its transaction open until commit, and a copy holds only committed data, so
    // without this line the row would be missing from the copy.
    conexion_de(*db).commit();
    reloj::fijar(QDateTime(QDate(2025, 3, 14), QTime(9, 30, 15)));
    const QString ruta = respaldos::crear_respaldo(*db);
    EXPECT_EQ(ruta, QDir(dir_respaldos).filePath(QStringLiteral("veterinaria_respaldo_20250314_093015.db")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir_respaldos).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. SetUp did not create this
    // folder, so 0700, owner only, is the mode the copy itself gave it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing is left beside it.
    EXPECT_EQ(archivos_en_carpeta(), QStringList({QStringLiteral("veterinaria_respaldo_20250314_093015.db")}));

    // Opens the copy as a store in its own right: here `ruta` is the local path of the backup, not
    // the fixture's database.
    Database copia(ruta);
    const auto fila = conexion_de(copia).consultar_uno(QStringLiteral("SELECT nombre, categoria FROM productos"));
    ASSERT_TRUE(fila.has_value());
    EXPECT_EQ(fila->texto(QStringLiteral("nombre")), QStringLiteral("Croquetas"));
    EXPECT_EQ(conexion_de(copia).escalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// Large enough that the copy's writes are gathered into many blocks.
TEST_F(Respaldos, UnaBaseDeVariosMegasSeCopiaIgual) {
    db->en_una_transaccion([&] {
        // 20000 descriptions of 200 letters are 4,000,000 bytes, and the names add about 269,000,
        // which takes the file over the 4 << 20 (4,194,304) bytes expected below.
        for (int i = 0; i < 20000; ++i)
            conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (nombre, descripcion) VALUES (?, ?)"),
                              {QStringLiteral("Producto %1").arg(i), QString(200, QChar(u'a' + i % 26))});
    });
    // One line that sums up the table: the row count, the total length, and each description's
    // first letter code times its id. The last term changes if rows are swapped, which a count or
    // a length alone would miss; row 1, starting with 'a', adds 97 x 1.
    const QString resumen = QStringLiteral(
        "SELECT COUNT(*) || ':' || SUM(LENGTH(descripcion)) || ':' || SUM(unicode(descripcion) * id) FROM productos");
    const QString esperado = conexion_de(*db).escalar(resumen).toString();
    const QString ruta = respaldos::crear_respaldo(*db);
    EXPECT_GT(QFileInfo(ruta).size(), 4 << 20);
    // `this->ruta` is the live database, since the local `ruta` hides it. The copy must have the
    // same size as the file it came from.
    EXPECT_EQ(QFileInfo(ruta).size(), QFileInfo(this->ruta).size());
    Database copia(ruta);
    EXPECT_EQ(conexion_de(copia).escalar(resumen).toString(), esperado);
    EXPECT_EQ(conexion_de(copia).escalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // The store's connection reads as before once the copy is done.
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("PRAGMA mmap_size")).toLongLong(), 0);
}

TEST_F(Respaldos, LaCopiaEsConsistenteMientrasOtraConexionEscribe) {
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (nombre) VALUES ('confirmado')"));
    // SQLite allows one writer at a time, so this transaction has to end before the second
    // connection can start its own write below.
    conexion_de(*db).commit();
    auto telefono = otra_conexion();
    // The phone's write is under way, not yet committed.
    conexion_de(*telefono).ejecutar(QStringLiteral("INSERT INTO productos (nombre) VALUES ('a medias')"));
    ASSERT_TRUE(conexion_de(*telefono).en_transaccion());
    // The copy is made between the other connection's insert and its commit. 'a medias' is
    // committed right afterwards, yet the copy must hold only 'confirmado', the state when it was
    // taken.
    const QString ruta = respaldos::crear_respaldo(*db);
    conexion_de(*telefono).commit();
    Database copia(ruta);
    const Filas filas = conexion_de(copia).consultar(QStringLiteral("SELECT nombre FROM productos ORDER BY id"));
    ASSERT_EQ(filas.size(), 1);
    EXPECT_EQ(filas.at(0).texto(QStringLiteral("nombre")), QStringLiteral("confirmado"));
}

TEST_F(Respaldos, DosRespaldosEnElMismoSegundoDejanUnArchivo) {
    reloj::fijar(QDateTime(QDate(2025, 3, 14), QTime(9, 30, 15)));
    respaldos::crear_respaldo(*db);
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (nombre) VALUES ('segundo')"));
    conexion_de(*db).commit();
    // Same second, same name: the second copy replaces the first. The table had no products at the
    // first copy, so the count of 1 below shows that the newer content won.
    const QString ruta = respaldos::crear_respaldo(*db);
    EXPECT_EQ(archivos_en_carpeta(), QStringList({QStringLiteral("veterinaria_respaldo_20250314_093015.db")}));
    Database copia(ruta);
    EXPECT_EQ(conexion_de(copia).escalar(QStringLiteral("SELECT COUNT(*) FROM productos")).toInt(), 1);
}

TEST_F(Respaldos, OrdenPorFechaSinImportarElPrefijo) {
    for (const QString& n : {vet(3), farm(2), vet(1), farm(5), vet(4)}) poner(n);
    poner(QStringLiteral("notas.txt"));
    // It has a backup's prefix and date but ends in .parcial, so it must not be listed: an
    // unfinished copy is never ranked among the real ones.
    poner(QStringLiteral("veterinaria_respaldo_20250101_000000.db.parcial"));
    // Sorting by full name would put both farmacia copies first; the expected order 1, 2, 3, 4, 5
    // follows the date alone.
    EXPECT_EQ(nombres(), QStringList({vet(1), farm(2), vet(3), vet(4), farm(5)}));
}

TEST_F(Respaldos, PodaAlMaximoConAmbosPrefijos) {
    struct Caso {
        const char* nombre;
        QStringList antes;
        QStringList quedan;
    };
    QStringList veinte_vet;
    for (int d = 10; d < 30; ++d) veinte_vet.append(vet(d));
    QStringList cinco_farm_viejos;
    for (int d = 1; d <= 5; ++d) cinco_farm_viejos.append(farm(d));
    QStringList vet_mas_farm_nuevo = veinte_vet;
    vet_mas_farm_nuevo.append(farm(31));

    // The limit of 20 includes the copy made in the loop. First case: 20 + 5 + 1 = 26, so six go,
    // the five farm copies and vet(10). Second: 20 + 1 + 1 = 22, so vet(10) and vet(11) go. Third:
    // 3 in all, so none goes.
    const Caso casos[] = {
        // The 5 old copies of the second prefix and the oldest of the first go; the new one stays.
        {"veinte y cinco viejos", veinte_vet + cinco_farm_viejos, veinte_vet.mid(1)},
        // A copy of the second prefix newer than every copy of the first survives.
        {"uno viejo más nuevo que todos", vet_mas_farm_nuevo, veinte_vet.mid(2) + QStringList{farm(31)}},
        {"pocos", QStringList{vet(1), farm(2)}, QStringList{vet(1), farm(2)}},
    };
    for (const Caso& c : casos) {
        // Each case starts from an empty folder; survivors of the previous one would count towards
        // the limit.
        QDir(dir_respaldos).removeRecursively();
        for (const QString& n : c.antes) poner(n);
        poner(QStringLiteral("antes_de_borrar_historial_20250101_080000.db"));
        // Now is later than every name above.
        reloj::fijar(QDateTime(QDate(2025, 2, 1), QTime(8, 0)));
        respaldos::crear_respaldo(*db);
        EXPECT_EQ(nombres(), c.quedan + QStringList{QStringLiteral("veterinaria_respaldo_20250201_080000.db")}) << c.nombre;
        // The copy taken before a history purge is neither counted nor pruned.
        EXPECT_TRUE(QFileInfo::exists(QDir(dir_respaldos).filePath(QStringLiteral("antes_de_borrar_historial_20250101_080000.db"))))
            << c.nombre;
    }
}

TEST_F(Respaldos, LimpiarConOtroMaximo) {
    // Odd days take one prefix and even days the other, so keeping the newest two must leave one
    // of each: vet(5) and farm(6).
    for (int d = 1; d <= 6; ++d) poner(d % 2 ? vet(d) : farm(d));
    poner(QStringLiteral("antes_de_borrar_historial_20250101_000000.db"));
    respaldos::limpiar_respaldos_antiguos(2);
    EXPECT_EQ(nombres(), QStringList({vet(5), farm(6)}));
    // A limit of zero spares not even the newest backup, while the history purge copy stays
    // because its prefix is not one of those pruned.
    respaldos::limpiar_respaldos_antiguos(0);
    EXPECT_TRUE(nombres().isEmpty());
    EXPECT_EQ(archivos_en_carpeta(), QStringList({QStringLiteral("antes_de_borrar_historial_20250101_000000.db")}));
    // A folder that does not exist yet has nothing to prune.
    rutas::fijar_base(QDir(BdTemporal::carpeta.path()).filePath(QStringLiteral("no_existe")));
    respaldos::limpiar_respaldos_antiguos();
    EXPECT_TRUE(respaldos::respaldos_ordenados().isEmpty());
}

TEST_F(Respaldos, UnFalloSeTransmiteYNoTocaLasCopias) {
    // Five more than the limit of 20, so pruning would show in the count: all 25 still there means
    // that a failed copy never got as far as pruning.
    for (int d = 1; d <= 25; ++d) poner(vet(d));
    reloj::fijar(QDateTime(QDate(2025, 2, 1), QTime(8, 0)));
    // The new copy's name is taken by a folder: the copy cannot be put in place.
    ASSERT_TRUE(QDir(dir_respaldos).mkdir(QStringLiteral("veterinaria_respaldo_20250201_080000.db")));
    EXPECT_THROW(respaldos::crear_respaldo(*db), ErrorOperacional);
    EXPECT_EQ(nombres().size(), 25);
    EXPECT_FALSE(QFileInfo::exists(QDir(dir_respaldos).filePath(QStringLiteral("veterinaria_respaldo_20250201_080000.db.parcial"))));

    // A backups folder that cannot be created.
    QFile archivo(QDir(BdTemporal::carpeta.path()).filePath(QStringLiteral("soy_archivo")));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.close();
    // The base is now a plain file, so no folder can be created beneath it and the copy fails
    // before it writes anything.
    rutas::fijar_base(archivo.fileName());
    const QString m = mensaje_de<ErrorOperacional>([&] { respaldos::crear_respaldo(*db); });
    EXPECT_TRUE(m.startsWith(QStringLiteral("No se pudo crear la carpeta de respaldos"))) << m.toStdString();
}

// A failed copy says in Spanish what went wrong and what to do, the system's text only as the detail.
TEST_F(Respaldos, CadaFallaDeUnaCopiaTieneSuFrase) {
    const QDir c(BdTemporal::carpeta.path());
    ASSERT_TRUE(c.mkdir(QStringLiteral("ocupado.db")));
    const struct {
        const char* que;
        QString destino;
        QString frase;
    } casos[] = {
        {"el nombre es de una carpeta", c.filePath(QStringLiteral("ocupado.db")),
         QStringLiteral("Ese nombre es de una carpeta, no de un archivo. Elige otro nombre.")},
        {"la carpeta no existe", c.filePath(QStringLiteral("no_hay/copia.db")),
         QStringLiteral("El archivo o su carpeta ya no está (¿se desconectó la memoria USB o el disco?). Revisa que siga "
                        "ahí y vuelve a intentarlo.")},
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(k.que);
        const QString m = mensaje_de<ErrorOperacional>([&] { db->respaldar_a(k.destino); });
        // Both texts go in through one arg call, which replaces them in a single pass: a percent
        // sign and digit inside the path would not be taken for a placeholder.
        const QString inicio = QStringLiteral("No se pudo escribir la copia «%1».\n\n%2\n\nDetalle: ")
                                   .arg(QDir::toNativeSeparators(k.destino), k.frase);
        // The size check demands some text after "Detalle: ", so the system's own message must be
        // there, behind the Spanish sentence.
        EXPECT_TRUE(m.startsWith(inicio) && m.size() > inicio.size()) << m.toStdString();
        EXPECT_FALSE(m.contains(QStringLiteral("Falló la lectura o la escritura"))) << m.toStdString();
    }
}

TEST_F(Respaldos, CarpetaDeSoloLecturaFallaSinTocarLasCopias) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    for (int d = 1; d <= 3; ++d) poner(vet(d));
    ASSERT_EQ(::chmod(QFile::encodeName(dir_respaldos).constData(), 0500), 0);
    // With a limit of 1, pruning would remove at least two of the three copies. Mode 0500 lets the
    // folder be read but not written, and it is set back to 0700 afterwards so the folder can be
    // written again.
    EXPECT_THROW(respaldos::crear_respaldo(*db, 1), ErrorOperacional);
    ::chmod(QFile::encodeName(dir_respaldos).constData(), 0700);
    EXPECT_EQ(nombres(), QStringList({vet(1), vet(2), vet(3)}));
}

TEST_F(Respaldos, LaCopiaLlegaAlDiscoAntesDeTomarSuNombre) {
    using P = std::vector<std::pair<std::string, std::string>>;
    // With the default journal the system copies the file; in WAL mode the online copy serves instead.
    for (const bool wal : {false, true}) {
        SCOPED_TRACE(wal ? "wal" : "delete");
        // In WAL mode recent commits may still sit in the separate -wal file, so copying the main
        // file alone could miss them.
        if (wal) conexion_de(*db).ejecutar_script(QStringLiteral("PRAGMA journal_mode = WAL"));
        P pasos;
        plataforma::pruebas::observar_disco([&](const std::string& paso, const std::string& r) { pasos.emplace_back(paso, r); });
        // Seconds 15 and 16 give the two rounds different names, so the WAL copy does not replace
        // the first one.
        reloj::fijar(QDateTime(QDate(2025, 3, 14), QTime(9, 30, wal ? 16 : 15)));
        const QString copia = respaldos::crear_respaldo(*db);
        const QString exportada = QDir(BdTemporal::carpeta.path()).filePath(QStringLiteral("exportada.db"));
        db->respaldar_a(exportada);
        // The observer holds a reference to `pasos`, so it is removed before that list goes out of
        // scope and before later disk steps could be added to it.
        plataforma::pruebas::observar_disco({});
        P esperados;
        for (const QString& final_ : {copia, exportada}) {
            const std::string parcial = (final_ + QStringLiteral(".parcial")).toStdString();
            if (!wal) esperados.emplace_back("copiar", parcial);
            // The partial file is flushed before the rename, so the final name cannot point to
            // content that a power cut would lose. The folder step follows, because the rename
            // itself is recorded in the folder.
            esperados.emplace_back("vaciar", parcial);
            esperados.emplace_back("reemplazar", final_.toStdString());
            esperados.emplace_back("carpeta", QFileInfo(final_).absolutePath().toStdString());
        }
        EXPECT_EQ(pasos, esperados);
        for (const QString& hecha : {copia, exportada}) {
            // revisar_archivo returns an empty text when it finds nothing wrong; otherwise the
            // text is the complaint.
            EXPECT_TRUE(respaldos::revisar_archivo(hecha).isEmpty());
            Database leida(hecha);
            EXPECT_EQ(conexion_de(leida).escalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")),
                      conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")));
        }
    }
}

TEST_F(Respaldos, UnaCopiaMuertaAntesDelRenombreNoTocaLaAnteriorYSeLimpiaDespues) {
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (nombre) VALUES ('primero')"));
    conexion_de(*db).commit();
    reloj::fijar(QDateTime(QDate(2025, 3, 14), QTime(9, 0)));
    const QString anterior = respaldos::crear_respaldo(*db);
    // Committed after the first copy and before the killed one: if 'segundo' turned up in the
    // earlier backup, the killed copy would have touched it.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (nombre) VALUES ('segundo')"));
    conexion_de(*db).commit();
    // The same name again, so the killed copy would have replaced the previous one.
    ASSERT_TRUE(muere_al_renombrar([](Database& d) { respaldos::crear_respaldo(d); }));
    const QString parcial = anterior + QStringLiteral(".parcial");
    EXPECT_TRUE(QFileInfo::exists(parcial));
    EXPECT_TRUE(respaldos::revisar_archivo(anterior).isEmpty());
    {
        Database copia(anterior);
        EXPECT_EQ(conexion_de(copia).escalar(QStringLiteral("SELECT group_concat(nombre) FROM productos")).toString(),
                  QStringLiteral("primero"));
    }
    // Twenty minutes later the copy has another name, so the old partial file is not just
    // overwritten by a new one: it has to be found and removed.
    reloj::fijar(QDateTime(QDate(2025, 3, 14), QTime(9, 20)));
    respaldos::crear_respaldo(*db);
    EXPECT_FALSE(QFileInfo::exists(parcial));
    EXPECT_EQ(archivos_en_carpeta().filter(QStringLiteral(".parcial")), QStringList());
}

// Every kind of copy killed at its rename leaves its full-size partial file; the next copy of another
// kind, and the next start, remove it.
TEST_F(Respaldos, CualquierCopiaMuertaEnSuRenombreSeLimpiaDespues) {
    db->en_una_transaccion([&] {
        // 500 descriptions of 200 letters come to 100,000 bytes before names and page overhead,
        // hence the lower bound that tells a full partial file from one cut short.
        for (int i = 0; i < 500; ++i)
            conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (nombre, descripcion) VALUES (?, ?)"),
                                      {QStringLiteral("Producto %1").arg(i), QString(200, QLatin1Char('x'))});
    });
    // Stands for a place outside the backups folder. A cleaner that only looked through the
    // backups folder would not find a partial file here.
    const QDir fuera(BdTemporal::carpeta.filePath(QStringLiteral("memoria_usb")));
    ASSERT_TRUE(QDir().mkpath(fuera.path()));
    ASSERT_TRUE(QDir().mkpath(dir_respaldos));
    const struct {
        const char* que;
        std::function<QString(Database&)> copiar;  // makes the copy; returns its final name
    } tipos[] = {
        {"automática", [](Database& d) { return respaldos::crear_respaldo(d); }},
        {"exportada", [&](Database& d) {
             d.respaldar_a(fuera.filePath(QStringLiteral("veterinaria_backup.db")));
             return fuera.filePath(QStringLiteral("veterinaria_backup.db"));
         }},
        {"antes de borrar el historial", [&](Database& d) {
             const QString r = QDir(dir_respaldos).filePath(QStringLiteral("antes_de_borrar_historial_20250314_090000.db"));
             d.respaldar_a(r);
             return r;
         }},
    };
    const int n = static_cast<int>(std::size(tipos));
    for (int i = 0; i < n; ++i) {
        for (const bool al_arrancar : {false, true}) {
            SCOPED_TRACE(std::string(tipos[i].que) + (al_arrancar ? ", limpiada al arrancar" : ", limpiada por otra copia"));
            // Minute and second differ for each kind and each way of cleaning, so automatic copies
            // do not reuse a name.
            reloj::fijar(QDateTime(QDate(2025, 3, 14), QTime(9, i, al_arrancar ? 30 : 0)));
            ASSERT_TRUE(muere_al_renombrar([&](Database& d) { tipos[i].copiar(d); }));
            QStringList parciales;
            for (const QString& d : {dir_respaldos, fuera.path()})
                for (const QFileInfo& f : QDir(d).entryInfoList({QStringLiteral("*.parcial")}, QDir::Files))
                    parciales << f.absoluteFilePath();
            // Exactly one, searched in both folders: it also proves that the previous round's
            // leftover is gone.
            ASSERT_EQ(parciales.size(), 1);
            EXPECT_GT(QFileInfo(parciales.first()).size(), 100000);  // full size
            if (al_arrancar) {
                respaldos::limpiar_copias_a_medias();
            } else {
                reloj::fijar(QDateTime(QDate(2025, 3, 14), QTime(10, i)));
                // The cleaner is the next kind in the table, wrapping round: 0 is cleaned by 1, 1
                // by 2, and 2 by 0. A copy of the same kind could hide the check by reusing the
                // partial file's name.
                tipos[(i + 1) % n].copiar(*db);
            }
            EXPECT_FALSE(QFileInfo::exists(parciales.first()));
        }
    }
    // Nothing is left on the list either.
    QFile lista(respaldos::lista_de_copias_a_medias());
    // The list may be missing altogether or hold nothing but white space; both mean that no
    // unfinished copy is pending.
    EXPECT_TRUE(!lista.open(QIODevice::ReadOnly) || lista.readAll().trimmed().isEmpty());
}

// A copy under way is not taken for a dead one: its file stays while it is being written.
TEST_F(Respaldos, UnaCopiaEnCursoNoSeBorra) {
    ASSERT_TRUE(QDir().mkpath(dir_respaldos));
    const QString temporal = QDir(dir_respaldos).filePath(QStringLiteral("otra.db.parcial"));
    {
        // Building this object creates the file and marks it as being written until the closing
        // brace. Neither the cleaning done at start nor the one done by another copy may remove it
        // in that time.
        const respaldos::CopiaEnCurso en_curso(temporal);
        ASSERT_TRUE(QFileInfo::exists(temporal));
        respaldos::limpiar_copias_a_medias();
        respaldos::crear_respaldo(*db);
        EXPECT_TRUE(QFileInfo::exists(temporal));
    }
    // Finished, it is off the list: its file is its writer's (renamed into place or removed), never the cleaner's.
    respaldos::limpiar_copias_a_medias();
    EXPECT_TRUE(QFileInfo::exists(temporal));
}

// The clinic's data has several pages of products, then three good copies are made.
class RespaldosDeArchivoDanado : public Respaldos {
protected:
    void SetUp() override {
        Respaldos::SetUp();
        db->en_una_transaccion([&] {
            // 3000 descriptions of 100 letters are some 300,000 bytes, enough for the middle of
            // the file to fall among product pages, where the damage tests write.
            for (int i = 0; i < 3000; ++i)
                conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (nombre, descripcion) VALUES (?, ?)"),
                                          {QStringLiteral("Producto %1").arg(i), QString(100, QChar(u'a' + i % 26))});
        });
        for (int d = 1; d <= 3; ++d) {
            reloj::fijar(QDateTime(QDate(2025, 1, d), QTime(12, 0)));
            // Taken on January 1, 2 and 3, so the list runs from oldest to newest and last() is
            // the newest good copy. They are older than every February copy made in the tests, and
            // so the first that pruning by date would take.
            buenas << respaldos::crear_respaldo(*db);
        }
    }
    // Twenty backups, each a minute apart; returns the text of the last refusal.
    QString veinte_respaldos() {
        QString aviso;
        for (int i = 0; i < 20; ++i) {
            // From 08:00 to 08:19, so the names differ and the last one ends in 081900.
            reloj::fijar(QDateTime(QDate(2025, 2, 1), QTime(8, i)));
            try {
                respaldos::crear_respaldo(*db);
            } catch (const ErrorOperacional& e) {
                // Each refusal overwrites the one before. An empty result means that no copy was
                // refused; errors of another type are not caught and fail the test.
                aviso = e.mensaje();
            }
        }
        return aviso;
    }
    QStringList buenas;
};

TEST_F(RespaldosDeArchivoDanado, VeinteRespaldosDeUnArchivoDanadoGuardanLasCopiasBuenas) {
    struct Caso {
        const char* que;
        std::function<void(QFile&)> danar;
    };
    const Caso casos[] = {
        {"cortado por 1000 bytes", [](QFile& f) { f.resize(f.size() - 1000); }},
        {"bytes al azar en las páginas de productos",
         [](QFile& f) {
             f.seek(f.size() / 2);
             QByteArray basura(16384, '\0');
             // The bytes come from a formula, so the damage is the same on every run: 13 first,
             // then (7919 + 13) % 251 = 151.
             for (qsizetype i = 0; i < basura.size(); ++i) basura[i] = static_cast<char>((i * 7919 + 13) % 251);
             f.write(basura);
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        // The connection is closed before its file is copied and altered, so it has no pages or
        // locks in use while the bytes change underneath.
        db.reset();
        const QString original = ruta + QStringLiteral(".original");
        QFile::remove(original);
        // Keeps an intact file to put back at the end, so the next case does not pile its damage
        // on this one. QFile::copy refuses to overwrite, hence the remove before it.
        ASSERT_TRUE(QFile::copy(ruta, original));
        {
            QFile f(ruta);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            c.danar(f);
        }
        // Checks the damage itself first: if the file still passed, the refusals expected below
        // would prove nothing. The block above has closed the file, so its writes are out.
        EXPECT_FALSE(respaldos::revisar_archivo(ruta).isEmpty());
        db = std::make_unique<Database>(ruta);
        const QString aviso = veinte_respaldos();
        EXPECT_TRUE(aviso.startsWith(QStringLiteral("La base de datos está dañada"))) << aviso.toStdString();
        EXPECT_TRUE(aviso.contains(QDir::toNativeSeparators(buenas.last()))) << aviso.toStdString();
        // The good copies are all there; of the damaged ones only the newest is kept, set aside.
        EXPECT_EQ(respaldos::respaldos_ordenados(), buenas);
        // Twenty damaged copies leave one file, that of 08:19. The extra prefix keeps it out of
        // respaldos_ordenados, so it neither counts towards the limit nor pushes a good copy out.
        EXPECT_EQ(archivos_en_carpeta().filter(respaldos::PREFIJO_DANADA),
                  QStringList{respaldos::PREFIJO_DANADA + QStringLiteral("veterinaria_respaldo_20250201_081900.db")});
        EXPECT_EQ(respaldos::respaldo_sano_mas_reciente(), buenas.last());
        db.reset();
        // QFile::rename does not replace an existing file, so the damaged one has to go before the
        // original takes its place.
        ASSERT_TRUE(QFile::remove(ruta));
        ASSERT_TRUE(QFile::rename(original, ruta));
        db = std::make_unique<Database>(ruta);
    }
}

TEST_F(RespaldosDeArchivoDanado, UnArchivoVaciadoNoPodaLasCopiasDeAntes) {
    db.reset();
    // SQLite takes a file of zero bytes for a new, empty database, so opening it gives no error
    // and the copies below are sound but hold none of the data.
    ASSERT_TRUE(QFile::resize(ruta, 0));
    reloj::fijar(QDateTime(QDate(2025, 2, 1), QTime(7, 0)));
    db = std::make_unique<Database>(ruta);  // a new install, as far as the engine can tell
    EXPECT_EQ(veinte_respaldos(), QString());
    const QStringList quedan = respaldos::respaldos_ordenados();
    // 3 good copies plus 20 new ones, above the limit of 20: the older copies are kept outside the
    // count.
    ASSERT_EQ(quedan.size(), 23);
    EXPECT_EQ(quedan.mid(0, 3), buenas);
    // Opened again, the file is an existing one: its copies still never push the good ones out.
    db = std::make_unique<Database>(ruta);
    reloj::fijar(QDateTime(QDate(2025, 2, 2), QTime(8, 0)));
    // This makes 24 files. The good three must still come first and the total must be 23 again, so
    // the one pruned is a copy of the emptied file.
    respaldos::crear_respaldo(*db);
    EXPECT_EQ(respaldos::respaldos_ordenados().mid(0, 3), buenas);
    EXPECT_EQ(respaldos::respaldos_ordenados().size(), 23);
}

TEST_F(RespaldosDeArchivoDanado, ReiniciosSobreUnArchivoVaciadoNoPodanLasCopiasBuenas) {
    struct Caso {
        const char* que;
        bool abierto_antes;  // the emptied file was opened (and closed) once before the first copy
    };
    for (const Caso& c : {Caso{"reinicio antes de cada copia", false}, Caso{"abierto una vez antes", true}}) {
        SCOPED_TRACE(c.que);
        QDir(dir_respaldos).removeRecursively();
        buenas.clear();
        db = std::make_unique<Database>(ruta);
        // Gives the good copies a row to lose. In the second round the file was emptied by the
        // first, so it needs data again before it can be copied as good.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (nombre) VALUES ('de vuelta')"));
        conexion_de(*db).commit();
        for (int d = 1; d <= 3; ++d) {
            reloj::fijar(QDateTime(QDate(2025, 1, d), QTime(12, 0)));
            buenas << respaldos::crear_respaldo(*db);
        }
        db.reset();
        ASSERT_TRUE(QFile::resize(ruta, 0));
        if (c.abierto_antes) Database(ruta).close();
        QStringList avisos;
        for (int i = 0; i < 20; ++i) {
            // A new Database for each copy, so nothing remembered in the object can protect the
            // good copies: the verdict has to survive every restart.
            db = std::make_unique<Database>(ruta);  // the program started again
            reloj::fijar(QDateTime(QDate(2025, 2, 1), QTime(8, i)));
            // An emptied file is reported in the result, not by an exception as a damaged one is:
            // the copy is made and `buena` names the newest good one.
            const respaldos::RevisionRespaldo r = respaldos::crear_respaldo_revisado(*db);
            EXPECT_TRUE(r.vaciada);
            EXPECT_EQ(r.buena, buenas.last());
            // `vaciada` is true in all twenty rounds, but the notice comes with only one of them,
            // so the user is not told again at every start.
            if (!r.aviso.isEmpty()) avisos << r.aviso;
            db.reset();
        }
        const QStringList quedan = respaldos::respaldos_ordenados();
        EXPECT_EQ(quedan.mid(0, 3), buenas);
        EXPECT_EQ(quedan.size(), 23);
        // Told once, with where the newest good copy is.
        ASSERT_EQ(avisos.size(), 1);
        EXPECT_TRUE(avisos.first().contains(QDir::toNativeSeparators(buenas.last()))) << avisos.first().toStdString();
    }
}

TEST_F(Respaldos, LoQueUnDiaExplicaNoCuentaComoVaciado) {
    struct Caso {
        const char* que;
        std::function<void(Database&)> cambio;
        bool vaciada;
    };
    // The line between normal change and loss: removing the sample customer still leaves Ana,
    // while removing all customers leaves none. Sales erased through borrar_historial are
    // accepted, but the same table emptied by a plain DELETE is reported.
    const Caso casos[] = {
        {"un día cualquiera", [](Database& d) { conexion_de(d).ejecutar(QStringLiteral("UPDATE productos SET stock = 3")); }, false},
        {"historial borrado a propósito",
         [](Database& d) { d.borrar_historial({.restaurar_stock = false}); }, false},
        {"quitar los datos de ejemplo", [](Database& d) { conexion_de(d).ejecutar(QStringLiteral("DELETE FROM clientes WHERE es_ejemplo = 1")); }, false},
        {"sin clientes", [](Database& d) { conexion_de(d).ejecutar(QStringLiteral("DELETE FROM clientes")); }, true},
        {"sin ventas", [](Database& d) { conexion_de(d).ejecutar(QStringLiteral("DELETE FROM ventas")); }, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        QDir(dir_respaldos).removeRecursively();
        db.reset();
        QFile::remove(ruta);
        db = std::make_unique<Database>(ruta);
        // The reference belongs to the Database just opened; it holds for this round only, since
        // the next one replaces `db`.
        auto& k = conexion_de(*db);
        // One row or more in each of these tables, so that a table emptied by the case's change
        // differs from the first copy.
        k.ejecutar(QStringLiteral("INSERT INTO productos (nombre) VALUES ('Croquetas')"));
        k.ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono) VALUES ('Ana', '5550000000')"));
        k.ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono, es_ejemplo) VALUES ('Muestra', '', 1)"));
        k.ejecutar(QStringLiteral("INSERT INTO empleados (usuario, password_hash, nombre_completo) VALUES ('eva', 'x', 'Eva')"));
        k.ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total) VALUES ('2025-01-01 10:00:00', 10, 4)"));
        k.commit();
        reloj::fijar(QDateTime(QDate(2025, 1, 1), QTime(12, 0)));
        const QString buena = respaldos::crear_respaldo(*db);
        c.cambio(*db);
        k.commit();
        // Twenty minutes after the first copy, so the second has its own name and the first stays
        // there to be compared with.
        reloj::fijar(QDateTime(QDate(2025, 1, 1), QTime(12, 20)));
        const respaldos::RevisionRespaldo r = respaldos::crear_respaldo_revisado(*db);
        EXPECT_EQ(r.vaciada, c.vaciada);
        EXPECT_EQ(r.aviso.isEmpty(), !c.vaciada);
        // A copy that is not emptied prunes as always.
        respaldos::limpiar_respaldos_antiguos(1);
        EXPECT_EQ(respaldos::respaldos_ordenados(), QStringList{r.copia});
    }
}

TEST_F(Respaldos, UnArchivoDeSoloLecturaSeAbreSeLeeYSeRespalda) {
    // A promotion of an older version's single weekday, already carried over: nothing to rewrite.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO promociones (tipo, dia_semana, dias_semana) "
                                             "VALUES ('PORCENTAJE_DIA', 2, '2')"));
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (nombre) VALUES ('Croquetas')"));
    conexion_de(*db).commit();
    // The writing connection is closed first, so the read-only one below is the only one on the
    // file.
    db.reset();
    // A SQLite URI with mode=ro opens the file without any right to write, so opening, searching
    // and copying must all manage without changing it.
    Database solo_lectura(QStringLiteral("file:%1?mode=ro").arg(ruta));
    EXPECT_EQ(solo_lectura.buscar_productos(QStringLiteral("croq")).size(), 1);
    const QString copia = respaldos::crear_respaldo(solo_lectura);
    EXPECT_TRUE(respaldos::revisar_archivo(copia).isEmpty());
    // Writing is refused with the sentence that says why.
    const QString m = mensaje_de<ErrorOperacional>([&] { solo_lectura.set_config(QStringLiteral("x"), QStringLiteral("y")); });
    EXPECT_TRUE(m.startsWith(QStringLiteral("No se puede escribir en la base de datos"))) << m.toStdString();
}

TEST_F(Respaldos, BaseCerradaNoSeRespalda) {
    db->close();
    EXPECT_THROW(respaldos::crear_respaldo(*db), ErrorBaseCerrada);
}

TEST_F(Respaldos, AvisoDeCopiaExternaCadaTreintaDias) {
    const QDateTime ahora(QDate(2025, 6, 30), QTime(18, 45));
    struct Caso {
        const char* nombre;
        std::optional<QString> guardado;
        bool toca;
        QString queda;
    };
    // Whole days up to 2025-06-30: from 06-01 they are 29, not due; from 05-31 they are 30, due. A
    // future date is not due. Text that is not a plain date counts as never reminded, so
    // "2025-06-29 10:00:00" is due although it is one day old.
    const Caso casos[] = {
        {"nunca avisado", std::nullopt, true, QStringLiteral("2025-06-30")},
        {"hace 29 días", QStringLiteral("2025-06-01"), false, QStringLiteral("2025-06-01")},
        {"hace 30 días", QStringLiteral("2025-05-31"), true, QStringLiteral("2025-06-30")},
        {"hace un año", QStringLiteral("2024-06-30"), true, QStringLiteral("2025-06-30")},
        {"no es fecha", QStringLiteral("ayer"), true, QStringLiteral("2025-06-30")},
        {"fecha con hora", QStringLiteral("2025-06-29 10:00:00"), true, QStringLiteral("2025-06-30")},
        {"vacío", QStringLiteral(""), true, QStringLiteral("2025-06-30")},
        {"en el futuro", QStringLiteral("2025-08-01"), false, QStringLiteral("2025-08-01")},
    };
    for (const Caso& c : casos) {
        conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM config WHERE clave = 'ultimo_aviso_respaldo_externo'"));
        conexion_de(*db).commit();
        // With no saved value the key stays absent, which is a different case from the empty text
        // further down the table.
        if (c.guardado) db->set_config(QStringLiteral("ultimo_aviso_respaldo_externo"), *c.guardado);
        // The call does more than ask: when the reminder is due it also saves today's date, and
        // when it is not the saved value stays as it was.
        EXPECT_EQ(respaldos::toca_avisar_del_respaldo_externo(*db, ahora), c.toca) << c.nombre;
        // Read through another connection: a due reminder was committed.
        EXPECT_EQ(otra_conexion()->get_config(QStringLiteral("ultimo_aviso_respaldo_externo")), c.queda) << c.nombre;
    }
}

TEST_F(Respaldos, ElAvisoVenceElDiaTreintaACualquierHora) {
    db->set_config(QStringLiteral("ultimo_aviso_respaldo_externo"), QStringLiteral("2025-01-01"));
    // Only dates count, not hours: January 30 at 23:59:59 is still day 29, and two seconds later,
    // on January 31, it is day 30 and due.
    reloj::fijar(QDateTime(QDate(2025, 1, 30), QTime(23, 59, 59)));
    EXPECT_FALSE(respaldos::toca_avisar_del_respaldo_externo(*db));
    reloj::fijar(QDateTime(QDate(2025, 1, 31), QTime(0, 0, 1)));
    EXPECT_TRUE(respaldos::toca_avisar_del_respaldo_externo(*db));
    EXPECT_EQ(db->get_config(QStringLiteral("ultimo_aviso_respaldo_externo")), QStringLiteral("2025-01-31"));
    // The call that answered true has already saved January 31, so asking again on the same day
    // gives false.
    EXPECT_FALSE(respaldos::toca_avisar_del_respaldo_externo(*db));
}

}  // namespace
