/*
 * Checks what the store rests on: rounding, text comparison, password hashes, the SQLite
 * connection with its rows, and the Spanish sentences for storage errors. The plain tests call
 * free functions; the Core tests take an open database in a temporary folder from their fixture
 * and reach its connection through conexion_de. A write opens a transaction by itself, so several
 * tests follow what survives a commit, a rollback, a close or an exception, sometimes by looking
 * from a second connection. The contention test adds a thread and depends on a strict order of
 * steps, or both writers would wait for each other.
 */
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "comun/mensajes.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include <sqlite3.h>

using namespace database;


// Halves go towards positive infinity, not away from zero: 2.5 gives 3 but -2.5 gives -2, while
// -2.51 is past the half and gives -3.
TEST(Redondeo, MitadesHaciaArriba) {
    const struct { double monto, esperado; } casos[] = {
        {2.5, 3}, {2.49, 2}, {-2.5, -2}, {0, 0}, {3.5, 4}, {-2.51, -3}, {199.999, 200}};
    // The rounded results are whole numbers, which a double holds exactly, so plain equality is
    // enough here.
    for (const auto& c : casos) EXPECT_EQ(redondear_moneda(c.monto), c.esperado) << c.monto;
}

// Both the acute accent and the tilde of the ñ are dropped and the letter case stays.
// _clave_comparacion lowers the case as well, so ANTIBIÓTICO and antibiotico get the same key.
TEST(SinAcentos, QuitaMarcasNoEspaciadas) {
    EXPECT_EQ(_sin_acentos(QStringLiteral("Antibiótico")), QStringLiteral("Antibiotico"));
    EXPECT_EQ(_sin_acentos(QStringLiteral("Ñandú")), QStringLiteral("Nandu"));
    // Qt treats a null and an empty QString as equal, so this accepts either as the result for a
    // null input.
    EXPECT_EQ(_sin_acentos(QString()), QString());
    EXPECT_EQ(_clave_comparacion(QStringLiteral("ANTIBIÓTICO")), QStringLiteral("antibiotico"));
}

TEST(Contrasenas, HashYVerificacion) {
    const QString a = _hash_password(QStringLiteral("contraseña"));
    const QString b = _hash_password(QStringLiteral("contraseña"));
    // The stored text is the salt, a '$' and the digest. With a salt of 32 hexadecimal digits like
    // the one below, 97 - 32 - 1 leaves 64 characters for the digest.
    EXPECT_EQ(a.size(), 97);
    // Without a given salt two hashes of one password differ, so a password can't be checked by
    // hashing it again and comparing texts; the salt has to be read back from the stored value.
    EXPECT_NE(a, b);
    EXPECT_TRUE(_verificar_password(QStringLiteral("contraseña"), a));
    EXPECT_TRUE(_verificar_password(QStringLiteral("contraseña"), b));
    // The ñ counts: a password is not stripped of its marks as the comparison keys above are.
    EXPECT_FALSE(_verificar_password(QStringLiteral("contrasena"), a));
    EXPECT_FALSE(_verificar_password(QStringLiteral("otra"), a));
    // Fixed salt, upper- or lower-case digits, gives the same stored text.
    const QString sal = QStringLiteral("00112233445566778899aabbccddeeff");
    EXPECT_EQ(_hash_password(QStringLiteral("x"), sal), _hash_password(QStringLiteral("x"), sal.toUpper()));
    EXPECT_TRUE(_hash_password(QStringLiteral("x"), sal).startsWith(sal + QLatin1Char('$')));
}

TEST(Contrasenas, ValoresGuardadosMalformadosNoVerifican) {
    const QString bueno = _hash_password(QStringLiteral("pw"));
    // One way of being malformed per entry: no value, empty text, no separator, a third field, a
    // salt that is not hexadecimal, an empty salt, an empty digest, and the good value in upper
    // case. The last one shows that the stored text is matched strictly, although _hash_password
    // accepts a salt in either case.
    const std::optional<QString> malos[] = {std::nullopt,
                                            QString(),
                                            QStringLiteral("sinsigno"),
                                            bueno + QStringLiteral("$extra"),
                                            QStringLiteral("zz") + bueno.mid(2),
                                            QLatin1Char('$') + bueno.section(QLatin1Char('$'), 1),
                                            bueno.section(QLatin1Char('$'), 0, 0) + QLatin1Char('$'),
                                            bueno.toUpper()};
    // Each must come back as a plain false; an exception would also fail the test. The fallback
    // text only labels the entry without a value in the failure output.
    for (const auto& m : malos) EXPECT_FALSE(_verificar_password(QStringLiteral("pw"), m)) << m.value_or("<nulo>").toStdString();
}

// Fixture for the tests that need a real store: db, ruta and carpeta come from the base class.
// GoogleTest builds a new fixture object for each test.
class Core : public BdTemporal {};

TEST_F(Core, AbrirCreaYReabrirNoFalla) {
    EXPECT_TRUE(QFile::exists(ruta));
    db->close();
    // The second opening finds the file and its tables already there, so whatever the constructor
    // sets up must tolerate existing tables.
    EXPECT_NO_THROW(Database otra(ruta));
}

TEST_F(Core, CarpetaInexistenteEsErrorDeAlmacen) {
    // SQLite creates a missing file but not the folders above it, so the path fails on opening and
    // the constructor must turn that into the store's own error type.
    EXPECT_THROW(Database(carpeta.filePath(QStringLiteral("no/existe/x.db"))), ErrorOperacional);
}

TEST_F(Core, TransaccionImplicitaYCommitSinTransaccion) {
    // Neither a script nor a SELECT may leave a transaction open, which the two checks below
    // confirm before the write is tried.
    conexion_de(*db).ejecutar_script(QStringLiteral("CREATE TABLE IF NOT EXISTS t (v INTEGER)"));
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    conexion_de(*db).consultar(QStringLiteral("SELECT 1"));
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    // Ending a transaction that was never begun is harmless for both calls, so a caller need not
    // ask en_transaccion() first.
    EXPECT_NO_THROW(conexion_de(*db).commit());
    EXPECT_NO_THROW(conexion_de(*db).rollback());
    // The blanks and the comment before INSERT are the point: the statement must still be known as
    // a write and open the transaction. If it were not, the row would be saved at once and the
    // rollback below would leave a count of 1.
    conexion_de(*db).ejecutar(QStringLiteral("  -- nota\n INSERT INTO t VALUES (?)"), {1});
    EXPECT_TRUE(conexion_de(*db).en_transaccion());
    conexion_de(*db).rollback();
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
}

TEST_F(Core, EnUnaTransaccionDeshaceTodoYPasaElMismoError) {
    conexion_de(*db).ejecutar_script(QStringLiteral("CREATE TABLE IF NOT EXISTS t (v INTEGER)"));
    // The exception has to leave en_una_transaccion with its own type and message, not wrapped in
    // a storage error, since callers catch ErrorValidacion to show its text. The row inserted
    // before the throw must be gone.
    try {
        db->en_una_transaccion([&] {
            conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO t VALUES (1)"));
            throw ErrorValidacion(QStringLiteral("Segundo paso inválido."));
        });
        FAIL() << "debió fallar";
    } catch (const ErrorValidacion& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("Segundo paso inválido."));
    }
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
    // The success path: the value returned by the lambda is handed on and the work is committed.
    const int r = db->en_una_transaccion([&] {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO t VALUES (2)"));
        return 7;
    });
    EXPECT_EQ(r, 7);
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    // Another connection sees only committed rows. It counts 1, the row with value 2, because the
    // row of the failed block was rolled back.
    EXPECT_EQ(conexion_de(*otra_conexion()).escalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1);
}

TEST_F(Core, SinCommitYCerrarNoDejaRastro) {
    // With commit = false the two clients stay in the transaction that the first insert opened,
    // left for the caller to finish.
    db->agregar_cliente(QStringLiteral("Ana"), QStringLiteral("5512345678"), QString(), QString(), {.commit = false});
    db->agregar_cliente(QStringLiteral("Beto"), QStringLiteral("5587654321"), QString(), QString(), {.commit = false});
    // Closing is not a commit: the pending rows are discarded.
    db->close();
    // The temporary Database lives until the end of the full expression, long enough for the query
    // on its connection.
    EXPECT_EQ(conexion_de(Database(ruta)).escalar(QStringLiteral("SELECT COUNT(*) FROM clientes")).toInt(), 0);
}

TEST_F(Core, UsoTrasCerrarEsErrorDeBaseCerrada) {
    // The Database object outlives its connection, so later use must raise an error of its own
    // kind instead of passing a closed handle to SQLite.
    db->close();
    EXPECT_THROW(conexion_de(*db).consultar(QStringLiteral("SELECT 1")), ErrorBaseCerrada);
    EXPECT_THROW(conexion_de(*db).commit(), ErrorBaseCerrada);
}

TEST_F(Core, ErroresDelMotorPorTipo) {
    conexion_de(*db).ejecutar_script(QStringLiteral("CREATE TABLE IF NOT EXISTS u (v TEXT UNIQUE NOT NULL)"));
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO u VALUES ('a')"));
    // Both broken constraints raise ErrorIntegridad. Only the engine's text kept in the message
    // tells a duplicate from a missing value, so that text must not be lost.
    try {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO u VALUES ('a')"));
        FAIL();
    } catch (const ErrorIntegridad& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("UNIQUE")));
    }
    try {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO u VALUES (NULL)"));
        FAIL();
    } catch (const ErrorIntegridad& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("NOT NULL")));
    }
    // A statement that can't be parsed is an operational error, not an integrity one.
    EXPECT_THROW(conexion_de(*db).consultar(QStringLiteral("SELEC 1")), ErrorOperacional);
}

TEST(ErroresDeAlmacen, LosComunesDicenEnEspanolQueHacer) {
    // An engine code and how the user's sentence for it begins.
    struct Caso {
        int codigo;
        const char* frase;  // the start of the sentence
    };
    // Several codes share a sentence, such as busy and locked. An extended code keeps the primary
    // one in its low byte: 10 | (13 << 8) is 3338, and 3338 & 0xFF is 10 again, SQLITE_IOERR. A
    // lookup by the whole number would miss it.
    const Caso casos[] = {
        {SQLITE_BUSY, "La base de datos está ocupada"},
        {SQLITE_LOCKED, "La base de datos está ocupada"},
        {SQLITE_FULL, "El disco está lleno."},
        {SQLITE_IOERR | (13 << 8), "Falló la lectura o la escritura en el disco."},  // extended code
        {SQLITE_READONLY, "No se puede escribir en la base de datos"},
        {SQLITE_CORRUPT, "El archivo de la base de datos está dañado."},
        {SQLITE_NOTADB, "El archivo de la base de datos está dañado."},
        {SQLITE_CANTOPEN, "No se pudo abrir el archivo de la base de datos."},
    };
    for (const Caso& c : casos) {
        // The message holds the Spanish sentence first and the raw engine text last, so both ends
        // are checked and the wording between them stays free.
        const QString m = mensaje_de<ErrorOperacional>([&] { lanzar_error_sqlite(c.codigo, QStringLiteral("engine text")); });
        EXPECT_TRUE(m.startsWith(QString::fromUtf8(c.frase))) << m.toStdString();
        EXPECT_TRUE(m.endsWith(QStringLiteral("Detalle: engine text"))) << m.toStdString();
    }
    try {
        lanzar_error_sqlite(SQLITE_FULL, QStringLiteral("database or disk is full"));
        ADD_FAILURE() << "no error";
    } catch (const ErrorOperacional& e) {
        // The engine's text is also kept apart from the sentence, without the "Detalle:" label.
        EXPECT_EQ(e.detalle(), QStringLiteral("database or disk is full"));
    }
    // By the cause: the system's error number, then the engine's code; the store's own file or a copy.
    using A = Archivo;
    // Each row gives the two numbers, whose file it is and the expected start. A cause can arrive
    // by either number: SQLITE_IOERR with ENOSPC and SQLITE_FULL with 0 both say the disk is full.
    // The file matters too: SQLITE_CANTOPEN with ENOENT blames a missing file for a copy, but
    // keeps the general opening sentence for the store itself.
    const struct {
        int codigo;
        // An errno value, or 0 when the system gave none and the engine's code must decide alone.
        int numero;
        A archivo;
        const char* frase;
    } causas[] = {
        {SQLITE_IOERR, ENOSPC, A::copia, "El disco está lleno."},
        {SQLITE_IOERR, ENOSPC, A::base_de_datos, "El disco está lleno."},
#ifdef EDQUOT  // a quota is not an errno everywhere
        {SQLITE_IOERR, EDQUOT, A::copia, "El disco está lleno."},
#endif
        {SQLITE_CANTOPEN, EACCES, A::copia, "No hay permiso para escribir o leer ese archivo"},
        {SQLITE_IOERR, EPERM, A::copia, "No hay permiso para escribir o leer ese archivo"},
        {SQLITE_IOERR, EROFS, A::copia, "El disco o la carpeta es de solo lectura"},
        {SQLITE_IOERR, EBUSY, A::copia, "Otro programa tiene ocupado el archivo."},
        {SQLITE_IOERR, ETXTBSY, A::copia, "Otro programa tiene ocupado el archivo."},
        {SQLITE_CANTOPEN, ENOENT, A::copia, "El archivo o su carpeta ya no está"},
        {SQLITE_IOERR, ENOTDIR, A::copia, "El archivo o su carpeta ya no está"},
        {SQLITE_IOERR, EISDIR, A::copia, "Ese nombre es de una carpeta, no de un archivo."},
        {SQLITE_IOERR, ENAMETOOLONG, A::copia, "El nombre o la ruta del archivo es demasiado largo."},
        {SQLITE_IOERR, EFBIG, A::copia, "El archivo es demasiado grande para ese disco"},
        {SQLITE_CANTOPEN, EINVAL, A::copia, "No es un archivo común"},
        {SQLITE_IOERR, EIO, A::copia, "Falló la lectura o la escritura en el disco."},
        {SQLITE_IOERR, 0, A::copia, "Falló la lectura o la escritura en el disco."},
        // The store's own file: the number refines only an I/O error.
        {SQLITE_CANTOPEN, ENOENT, A::base_de_datos, "No se pudo abrir el archivo de la base de datos."},
        {SQLITE_IOERR | (3 << 8), EACCES, A::base_de_datos, "No hay permiso para escribir o leer ese archivo"},
        {SQLITE_BUSY, 0, A::copia, "La base de datos está ocupada"},
        {SQLITE_FULL, 0, A::copia, "El disco está lleno."},
        {SQLITE_READONLY, 0, A::copia, "No se puede escribir en ese archivo"},
        {SQLITE_READONLY | (3 << 8), 0, A::copia, "El archivo quedó a medio escribir"},
        {SQLITE_CORRUPT, 0, A::copia, "El archivo está dañado"},
        {SQLITE_NOTADB, 0, A::copia, "El archivo no es una base de datos."},
        {SQLITE_CANTOPEN, 0, A::copia, "No se pudo abrir el archivo. Revisa que exista"},
    };
    // The extended part can matter here: 8 | (3 << 8), which is 776, has a sentence of its own for
    // a half-written copy, while plain SQLITE_READONLY, 8, speaks of a file that can't be written.
    for (const auto& c : causas) {
        const QString f = frase_de_error_sqlite(c.codigo, c.numero, c.archivo);
        EXPECT_TRUE(f.startsWith(QString::fromUtf8(c.frase))) << c.codigo << " " << c.numero << ": " << f.toStdString();
        // Sentences end with a full stop because the detail, when there is one, starts a new
        // paragraph after it.
        EXPECT_TRUE(f.endsWith(QLatin1Char('.'))) << f.toStdString();
    }
    // The blank line and the label appear only when both parts exist; with one part missing, the
    // other stands alone.
    EXPECT_EQ(texto_de_error(QStringLiteral("Frase."), QStringLiteral("raw")), QStringLiteral("Frase.\n\nDetalle: raw"));
    EXPECT_EQ(texto_de_error(QString(), QStringLiteral("raw")), QStringLiteral("raw"));
    EXPECT_EQ(texto_de_error(QStringLiteral("Frase."), QString()), QStringLiteral("Frase."));

    // A misuse is a storage error, not the closed store; other codes keep the engine's text alone.
    EXPECT_THROW(lanzar_error_sqlite(SQLITE_MISUSE, QStringLiteral("bad use")), ErrorOperacional);
    EXPECT_EQ(mensaje_de<ErrorOperacional>([] { lanzar_error_sqlite(SQLITE_MISUSE, QStringLiteral("bad use")); }),
              QStringLiteral("bad use"));
    // Constraint failures leave through the same function but with a type of their own, so callers
    // can tell a duplicate from a storage failure.
    EXPECT_THROW(lanzar_error_sqlite(SQLITE_CONSTRAINT, QStringLiteral("UNIQUE constraint failed")), ErrorIntegridad);
}

TEST_F(Core, ArchivoDanadoOCarpetaFaltanteDicenQueHacer) {
    // 8192 bytes of 'x' lack the header that SQLite expects at the start of a file, so this is
    // refused as not being a database.
    QFile basura(carpeta.filePath(QStringLiteral("basura.db")));
    ASSERT_TRUE(basura.open(QIODevice::WriteOnly));
    basura.write(QByteArray(8192, 'x'));
    // Closing writes out the buffered bytes; before that the file could still look empty, and
    // SQLite takes an empty file as a new database.
    basura.close();
    // SQLite opens a file without reading it, so the refusal comes with the first statement that
    // runs inside the constructor.
    EXPECT_TRUE(mensaje_de<ErrorOperacional>([&] { Database d(basura.fileName()); })
                    .startsWith(QStringLiteral("El archivo de la base de datos está dañado.")));
    EXPECT_TRUE(mensaje_de<ErrorOperacional>([&] { Database d(carpeta.filePath(QStringLiteral("no/hay/x.db"))); })
                    .startsWith(QStringLiteral("No se pudo abrir el archivo de la base de datos.")));
}

// A writer that takes the lock again and again (the phone's inbox, batch after batch) lets a writer of
// another connection that is waiting (a sale at the counter) in between, instead of taking it back first.
TEST_F(Core, QuienCedeLaEscrituraDejaPasarAlQueEspera) {
    // The batch writes on this connection and the sale on the other, each with its own transaction
    // on the same file.
    auto& lote = conexion_de(*db);
    lote.ejecutar_script(QStringLiteral("CREATE TABLE orden (quien TEXT)"));
    auto otra = otra_conexion();
    for (int ronda = 0; ronda < 3; ++ronda) {
        SCOPED_TRACE(ronda);
        // Each round starts from an empty table, committed so that no lock is left over when the
        // batch begins its write.
        lote.ejecutar(QStringLiteral("DELETE FROM orden"));
        lote.commit();
        // Takes the write lock before the thread starts, so the sale can't get in first and has to
        // wait.
        lote.comenzar_escritura();
        lote.ejecutar(QStringLiteral("INSERT INTO orden VALUES ('lote 1')"));
        // Keeps the sale inside its transaction until the third connection has tried the lock.
        // Otherwise the sale could commit before the try and the result would depend on timing.
        std::promise<void> seguir;
        QString fallo;
        // The future is moved into the lambda. Captures by value are const there, which is enough
        // because wait() is a const member.
        std::thread venta([&, listo = seguir.get_future()] {
            try {
                // Blocks here while the batch holds the lock, and this is the wait that
                // escritores_en_espera() counts.
                conexion_de(*otra).comenzar_escritura();
                listo.wait();  // holds the lock until the test has looked
                conexion_de(*otra).ejecutar(QStringLiteral("INSERT INTO orden VALUES ('venta')"));
                conexion_de(*otra).commit();
            } catch (const ErrorBaseDatos& e) {
                // An exception that left the thread would end the whole program, so its text is
                // kept and checked after the join.
                fallo = e.mensaje();
            }
        });
        // The sale is waiting for the lock (no time is measured: only whether it has started waiting).
        for (int i = 0; i < 10000 && Conexion::escritores_en_espera() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Only noted here. An ASSERT would return from the test with the thread still joinable,
        // and destroying such a thread calls std::terminate. The loop above gives up after 10000
        // sleeps of 1 ms, about ten seconds or more.
        const bool espera = Conexion::escritores_en_espera() > 0;
        // A bare handle has no busy timeout, so its BEGIN IMMEDIATE answers at once instead of
        // waiting for the lock.
        sqlite3* tercera = nullptr;
        EXPECT_EQ(sqlite3_open(ruta.toUtf8().constData(), &tercera), SQLITE_OK);
        lote.commit();
        // The commit frees the lock, but the waiting sale may not have woken yet. This call must
        // not return before the sale has taken it, or the batch could win the lock again.
        lote.ceder_escritura();
        // Handed over: the sale holds the lock by now, so a third writer is refused at once.
        const int rc = sqlite3_exec(tercera, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // If the try did get the lock, its transaction is ended before the other two writers go
        // on.
        if (rc == SQLITE_OK) sqlite3_exec(tercera, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(tercera);
        // Must come before the batch asks for the lock again: the sale holds it and waits for this
        // signal, so the other order would leave both waiting.
        seguir.set_value();
        EXPECT_EQ(rc, SQLITE_BUSY);
        lote.comenzar_escritura();
        lote.ejecutar(QStringLiteral("INSERT INTO orden VALUES ('lote 2')"));
        lote.commit();
        // The thread writes fallo, so it may be read only after the join.
        venta.join();
        EXPECT_EQ(fallo, QString());
        ASSERT_TRUE(espera);
        QStringList orden;
        // The rowids follow the order of insertion, so they show who wrote first.
        for (const Fila& f : lote.consultar(QStringLiteral("SELECT quien FROM orden ORDER BY rowid")))
            orden << f.texto(QStringLiteral("quien"));
        // The sale falls between the two batches. Without the handover "lote 2" could come second.
        EXPECT_EQ(orden, (QStringList{"lote 1", "venta", "lote 2"}));
    }
    // Nobody waiting: nothing to hand over.
    EXPECT_EQ(Conexion::escritores_en_espera(), 0);
}

TEST_F(Core, FilasPorNombreDeColumna) {
    const auto f = conexion_de(*db).consultar_uno(QStringLiteral("SELECT 1 AS a, 'x' AS b, NULL AS c, 2.5 AS d"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->entero(QStringLiteral("a")), 1);
    EXPECT_EQ(f->texto(QStringLiteral("b")), QStringLiteral("x"));
    EXPECT_TRUE(f->es_nulo(QStringLiteral("c")));
    EXPECT_EQ(f->real(QStringLiteral("d")), 2.5);
    // The names keep the order of the SELECT, not an alphabetical or hashed one.
    EXPECT_EQ(f->columnas(), (QStringList{"a", "b", "c", "d"}));
}

// Holds the column names reported as missing. The handler below captures nothing, so it needs a
// static place to write to; the list outlives a test, which is why the test clears it first.
QStringList& columnas_avisadas() {
    static QStringList lista;
    return lista;
}

// A missing column reads as NULL and is told to whoever listens (the test mains fail the test); a row
// without columns, "no result", is not a misspelling.
TEST_F(Core, ColumnaFaltanteSeAvisaYLeeNulo) {
    const auto f = conexion_de(*db).consultar_uno(QStringLiteral("SELECT 1 AS a"));
    ASSERT_TRUE(f);
    columnas_avisadas().clear();
    // Setting a handler returns the one before it, which is put back below. The results go into
    // variables so that no assertion runs while the handler is replaced.
    const auto anterior = Fila::al_faltar_columna([](const QString& c, const QStringList&) { columnas_avisadas() << c; });
    const bool nulo = f->es_nulo(QStringLiteral("no_existe"));
    const qint64 entero = f->entero(QStringLiteral("tampoco"));
    // A default row has no columns at all, so asking it for "x" gives NULL without a report.
    const bool vacia_nula = Fila().es_nulo(QStringLiteral("x"));
    // contiene only asks whether the column is there, so a miss is not reported.
    const bool presente = f->contiene(QStringLiteral("no_existe"));
    Fila::al_faltar_columna(anterior);
    EXPECT_TRUE(nulo);
    EXPECT_EQ(entero, 0);
    EXPECT_TRUE(vacia_nula);
    EXPECT_FALSE(presente);
    // Two names only: "x" is absent, and "no_existe" appears once although contiene asked for it
    // too.
    EXPECT_EQ(columnas_avisadas(), (QStringList{"no_existe", "tampoco"}));
}

// Texts are decoded as QString::fromUtf8 decodes them, whatever the bytes, and each value is a
// terminated string of its own, whether several share a row or not.
TEST_F(Core, TextosComoFromUtf8) {
    // Besides valid text there are stray bytes, cut sequences, an overlong form and an encoded
    // surrogate. The BOM literal is split in two because the 'c' of "con" would be read as one
    // more hexadecimal digit of the escape. The text with a NUL inside gives its length, 4 + 1 + 6
    // = 11, since the constructor would otherwise stop at the NUL.
    const QList<QByteArray> casos = {
        QByteArray("ascii"),
        QByteArray("Ñandú café"),
        QByteArray("perro 🐶 gato"),
        QByteArray("\xEF\xBB\xBF" "con BOM"),
        QByteArray("malo \xFF\xFE fin"),
        QByteArray("cortado \xE2\x82"),
        QByteArray("largo \xC0\xAF"),
        QByteArray("sustituto \xED\xA0\x80"),
        QByteArray("nulo\0dentro", 11),
        QByteArray("x"),
        QByteArray("Ñ🐶a").repeated(20000),               // long, mixed widths
        QByteArray(70000, 'z') + QByteArray("\xF0\x9F"),  // long, cut inside a 4-byte sequence
    };
    QString sql = QStringLiteral("SELECT 7 AS entero");
    QVariantList params;
    for (qsizetype i = 0; i < casos.size(); ++i) {
        // The cast makes text of the raw bytes without repairing them, so malformed sequences
        // reach the decoder as they are. One column per case puts short, long and broken texts in
        // one row.
        sql += QStringLiteral(", CAST(? AS TEXT) AS t%1").arg(i);
        params << casos.at(i);
    }
    const auto fila = conexion_de(*db).consultar_uno(sql, params);
    ASSERT_TRUE(fila);
    EXPECT_EQ(fila->entero(QStringLiteral("entero")), 7);
    for (qsizetype i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(casos.at(i).toHex().toStdString());
        // Column 0 is the integer, so case i is in column i + 1.
        const QVariant v = fila->en(static_cast<int>(i + 1));
        ASSERT_EQ(v.typeId(), QMetaType::QString);
        const QString s = v.toString();
        EXPECT_EQ(s, QString::fromUtf8(casos.at(i)));
        // Looks at the unit just after the text. The size gives its place, because one case holds
        // a zero in the middle.
        EXPECT_EQ(s.utf16()[s.size()], 0);
        // One value per row as well.
        const auto sola = conexion_de(*db).consultar_uno(QStringLiteral("SELECT CAST(? AS TEXT) AS t"), {casos.at(i)});
        ASSERT_TRUE(sola);
        EXPECT_EQ(sola->texto(QStringLiteral("t")), QString::fromUtf8(casos.at(i)));
    }
}

TEST_F(Core, TiposDeValorYTextoVacio) {
    // The empty text and NULL must stay apart: '' is a valid QString, empty but not null, while
    // NULL is an invalid QVariant. Code that writes values back depends on this difference.
    const auto f = conexion_de(*db).consultar_uno(
        QStringLiteral("SELECT '' AS vacio, NULL AS nulo, X'00FF' AS bytes, 3 AS n, 1.5 AS r, 'b' AS t"));
    ASSERT_TRUE(f);
    const QVariant vacio = f->valor(QStringLiteral("vacio"));
    EXPECT_EQ(vacio.typeId(), QMetaType::QString);
    EXPECT_FALSE(vacio.toString().isNull());
    EXPECT_TRUE(vacio.toString().isEmpty());
    EXPECT_FALSE(f->texto_opt(QStringLiteral("vacio")) == std::nullopt);
    EXPECT_FALSE(f->valor(QStringLiteral("nulo")).isValid());
    // The length is given because the first byte is zero and would end the literal.
    EXPECT_EQ(f->valor(QStringLiteral("bytes")).toByteArray(), QByteArray("\x00\xFF", 2));
    EXPECT_EQ(f->valor(QStringLiteral("n")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(f->valor(QStringLiteral("r")).typeId(), QMetaType::Double);
    EXPECT_EQ(f->texto(QStringLiteral("t")), QStringLiteral("b"));
}

// The texts of a row share storage: changing, keeping or outliving one must not touch the others.
TEST_F(Core, TextosDeUnaFilaSonIndependientes) {
    // Declared outside the block so that both texts outlive the rows they came from.
    QString guardado;
    QString cambiado;
    {
        Filas filas = conexion_de(*db).consultar(QStringLiteral("SELECT 'uno' AS a, 'dos' AS b, 'tres' AS c "
                                                        "UNION ALL SELECT 'cuatro', 'cinco', 'seis'"));
        ASSERT_EQ(filas.size(), 2);
        cambiado = filas[0].texto(QStringLiteral("a"));
        // Writing one character must give this string its own copy, and the append then needs more
        // room than the original had. The neighbours in the row and the row's own "uno" stay as
        // they were.
        cambiado[0] = QLatin1Char('U');
        cambiado.append(QStringLiteral(" más texto que no cabe donde estaba"));
        guardado = filas[0].texto(QStringLiteral("b"));
        EXPECT_EQ(filas[0].texto(QStringLiteral("a")), QStringLiteral("uno"));
        EXPECT_EQ(filas[0].texto(QStringLiteral("c")), QStringLiteral("tres"));
        // The same rule when the change goes through the row: setting b leaves a and c of that row
        // alone.
        filas[1].set(QStringLiteral("b"), QStringLiteral("otro"));
        EXPECT_EQ(filas[1].texto(QStringLiteral("a")), QStringLiteral("cuatro"));
        EXPECT_EQ(filas[1].texto(QStringLiteral("c")), QStringLiteral("seis"));
    }
    // The only one left of its row can grow in place.
    EXPECT_EQ(guardado, QStringLiteral("dos"));
    guardado.append(QString(500, QLatin1Char('z')));
    guardado.prepend(QStringLiteral(">"));
    // 3 characters of "dos", 500 appended and 1 put in front make 504.
    EXPECT_EQ(guardado.size(), 504);
    EXPECT_TRUE(guardado.startsWith(QStringLiteral(">dos")));
    EXPECT_EQ(guardado.utf16()[guardado.size()], 0);
    // Read after the rows are gone, so the changed copy can't still lean on their storage.
    EXPECT_EQ(cambiado, QStringLiteral("Uno más texto que no cabe donde estaba"));
}
