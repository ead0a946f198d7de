/*
 * Wraps one SQLite connection: statements are prepared once, cached by their text, bound, stepped
 * and read into rows. consultar and recorrer share that path, and the smaller query methods are
 * built on consultar. A data-changing statement opens a transaction by itself, which lasts until
 * commit or rollback. Failures leave as exceptions whose text starts, where one is known, with a
 * sentence for the user. Connections of the process also share one turn record, through which a
 * commit wakes those waiting for the lock.
 */
#include "store/conexion.h"

#include "store/errores.h"
#include "store/plegado.h"
#include "store/utilidades.h"

#include <QStringDecoder>

#include <sqlite3.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

// Returns the sentence for the user, or an empty string for a code it has none for; callers then
// show the engine's own message. System numbers are looked at first, then one extended code, then
// the primary code in the low byte.
QString frase_de_error_sqlite(int codigo, int numero_del_sistema, Archivo archivo) {
    const bool copia = archivo == Archivo::copia;
    // The system's number says more than the engine's code (a disk error may be a full disk, a locked
    // file, a read-only folder); for the store's own file it refines only the engine's I/O errors.
    if (numero_del_sistema != 0 && (copia || (codigo & 0xff) == SQLITE_IOERR)) {
        switch (numero_del_sistema) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            // An exhausted quota reads to the user like a full disk, so both borrow the sentence
            // of the engine's full-disk code.
            return frase_de_error_sqlite(SQLITE_FULL);
        case EACCES:
        case EPERM:
            return QStringLiteral("No hay permiso para escribir o leer ese archivo o su carpeta. Revisa sus permisos o "
                                  "elige otra carpeta, y vuelve a intentarlo.");
        case EROFS:
            return QStringLiteral("El disco o la carpeta es de solo lectura (por ejemplo, una memoria USB protegida "
                                  "contra escritura). Elige otro lugar o quita la protección, y vuelve a intentarlo.");
        case EBUSY:
        case ETXTBSY:
        case EAGAIN:
            return QStringLiteral("Otro programa tiene ocupado el archivo. Ciérralo o espera a que termine, y vuelve a "
                                  "intentarlo.");
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
        case ENXIO:
            return QStringLiteral("El archivo o su carpeta ya no está (¿se desconectó la memoria USB o el disco?). "
                                  "Revisa que siga ahí y vuelve a intentarlo.");
        case EISDIR:
            return QStringLiteral("Ese nombre es de una carpeta, no de un archivo. Elige otro nombre.");
        case ENAMETOOLONG:
            return QStringLiteral("El nombre o la ruta del archivo es demasiado largo. Elige un nombre más corto o una "
                                  "carpeta más cercana.");
        case EFBIG:
            return QStringLiteral("El archivo es demasiado grande para ese disco (una memoria USB con formato FAT32 no "
                                  "guarda archivos de más de 4 GB). Elige otro disco.");
        case EINVAL:
            // For the store's own file this number says nothing useful, so it drops to the general
            // I/O sentence below.
            if (copia)
                return QStringLiteral("No es un archivo común (es una carpeta, una tubería o un dispositivo). Elige una "
                                      "copia de la base de datos.");
            break;
        default:
            break;
        }
        return frase_de_error_sqlite(SQLITE_IOERR);
    }
    // A hot journal the read-only connection may not roll back: the file was left half written.
    if (codigo == (SQLITE_READONLY | (3 << 8)))
        return QStringLiteral("El archivo quedó a medio escribir (tiene a su lado un archivo «-journal» de una escritura "
                              "interrumpida). Elige otra copia, o ábrelo antes con el programa que lo estaba escribiendo.");
    switch (codigo & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("La base de datos está ocupada por otra operación (otra ventana o el enlace con el "
                              "teléfono). Espera unos segundos y vuelve a intentarlo.");
    case SQLITE_FULL:
        return QStringLiteral("El disco está lleno. Libera espacio en este equipo (por ejemplo, pasa respaldos "
                              "antiguos a una memoria USB) y vuelve a intentarlo.");
    case SQLITE_READONLY:
        return copia ? QStringLiteral("No se puede escribir en ese archivo: el archivo o su carpeta es de solo lectura. "
                                      "Elige otra carpeta o revisa sus permisos.")
                     : QStringLiteral("No se puede escribir en la base de datos: el archivo o su carpeta es de solo "
                                      "lectura. Revisa los permisos del archivo y de su carpeta.");
    case SQLITE_CORRUPT:
        return copia ? QStringLiteral("El archivo está dañado (le faltan partes o tiene partes sobrescritas). Elige otra "
                                      "copia: en la carpeta 'respaldos' hay varias.")
                     : QStringLiteral("El archivo de la base de datos está dañado. Cierra el sistema y restaura la copia "
                                      "de seguridad más reciente de la carpeta 'respaldos'.");
    case SQLITE_NOTADB:
        return copia ? QStringLiteral("El archivo no es una base de datos. Elige una copia de la base de datos (un "
                                      "archivo .db que haya hecho este sistema).")
                     : QStringLiteral("El archivo de la base de datos está dañado. Cierra el sistema y restaura la copia "
                                      "de seguridad más reciente de la carpeta 'respaldos'.");
    case SQLITE_CANTOPEN:
        return copia ? QStringLiteral("No se pudo abrir el archivo. Revisa que exista y que tengas permiso para usarlo.")
                     : QStringLiteral("No se pudo abrir el archivo de la base de datos. Revisa que la carpeta exista y "
                                      "que tengas permiso para usarla.");
    case SQLITE_IOERR:
        return QStringLiteral("Falló la lectura o la escritura en el disco. Revisa que el disco esté conectado y "
                              "tenga espacio, y vuelve a intentarlo.");
    default:
        return QString();
    }
}

// Joins sentence and technical detail, and leaves out the "Detalle" heading when either of them is
// empty.
QString texto_de_error(const QString& frase, const QString& detalle) {
    if (frase.isEmpty()) return detalle;
    if (detalle.isEmpty()) return frase;
    return frase + QStringLiteral("\n\nDetalle: ") + detalle;
}

// Does not return: it throws in every branch. Broken constraints get their own type so callers can
// tell a duplicate or a missing reference from a storage failure. When there is a sentence, the
// engine's bare message is passed along as a second argument.
void lanzar_error_sqlite(int codigo, const QString& mensaje, int numero_del_sistema) {
    if ((codigo & 0xff) == SQLITE_CONSTRAINT) throw ErrorIntegridad(mensaje);
    // A misuse is a storage error like any other; only a closed connection is the closed-store error.
    const QString frase = frase_de_error_sqlite(codigo, numero_del_sistema);
    if (frase.isEmpty()) throw ErrorOperacional(mensaje);
    throw ErrorOperacional(texto_de_error(frase, mensaje), mensaje);
}

namespace {

// The statement's first keyword, skipping blanks and comments.
QString primera_palabra(const QString& sql) {
    int i = 0;
    const int n = static_cast<int>(sql.size());
    while (i < n) {
        if (sql.at(i).isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            while (i < n && sql.at(i) != QLatin1Char('\n')) ++i;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const int fin = static_cast<int>(sql.indexOf(QLatin1String("*/"), i + 2));
            i = fin < 0 ? n : fin + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && sql.at(j).isLetter()) ++j;
    return sql.mid(i, j - i).toUpper();
}

bool escribe(const QString& sql) {
    const QString p = primera_palabra(sql);
    return p == QLatin1String("INSERT") || p == QLatin1String("UPDATE") || p == QLatin1String("DELETE") ||
           p == QLatin1String("REPLACE");
}

// Reads result rows. Listings run to thousands of rows, and what used to cost most in building them was
// fixed per-value overhead: three checked API calls per column and one heap block per text value (then
// one free per value when the list goes). Values are read through sqlite3_value (a connection is only
// ever used by one thread, so the unprotected value is safe), and the row's texts share one block: each
// QString holds its own reference to the block, so copying, keeping or changing one behaves as for any
// QString (a change copies it first while the block is shared).
class LectorFila {
public:
    // One reader serves a whole query: the column array is sized once and overwritten for each
    // row.
    explicit LectorFila(int ncol) : ncol_(ncol), columnas_(static_cast<size_t>(ncol)) {}

    // Works in two passes over the columns. The first notes type, pointer and length and adds up
    // the space; the second decodes every text into the single block. Texts of 5 and 3 bytes
    // reserve 6 + 4 = 10 units. The SQLite pointers hold until the next step, so everything is
    // copied out before returning.
    QVariantList leer(sqlite3_stmt* st) {
        qsizetype unidades = 0;
        for (int i = 0; i < ncol_; ++i) {
            Columna& c = columnas_[static_cast<size_t>(i)];
            c.valor = sqlite3_column_value(st, i);
            c.tipo = sqlite3_value_type(c.valor);
            if (c.tipo == SQLITE_TEXT) {
                // The text is requested before its length: the first call may convert the value,
                // and the length must be that of the converted form.
                c.datos = reinterpret_cast<const char*>(sqlite3_value_text(c.valor));
                c.bytes = sqlite3_value_bytes(c.valor);
                // UTF-8 never needs more UTF-16 units than bytes; one more for the terminator.
                if (c.bytes > 0) unidades += c.bytes + 1;
            }
        }
        QTypedArrayData<char16_t>* bloque = nullptr;
        char16_t* libre = nullptr;
        if (unidades > 0) {
            // The new block starts with one reference, held by this method until the end of the
            // row.
            auto [cabecera, datos] = QTypedArrayData<char16_t>::allocate(unidades);
            Q_CHECK_PTR(datos);
            bloque = cabecera;
            libre = datos;
        }
        QVariantList valores(ncol_);
        QVariant* v = valores.data();
        for (int i = 0; i < ncol_; ++i) {
            const Columna& c = columnas_[static_cast<size_t>(i)];
            switch (c.tipo) {
            case SQLITE_INTEGER:
                v[i] = QVariant(static_cast<qlonglong>(sqlite3_value_int64(c.valor)));
                break;
            case SQLITE_FLOAT:
                v[i] = QVariant(sqlite3_value_double(c.valor));
                break;
            case SQLITE_TEXT:
                if (c.bytes == 0) {
                    // Empty text stays a text value, distinct from the null QVariant of a NULL
                    // column.
                    v[i] = QVariant(QString::fromUtf8(c.datos, 0));
                } else {
                    char16_t* fin = decodificar(libre, c.datos, c.bytes);
                    *fin = u'\0';
                    // The DataPointer below takes over a reference without adding one, so it is
                    // counted here first. With three texts the count reaches 4, and the release at
                    // the end leaves 3, one per string.
                    bloque->ref();
                    v[i] = QVariant(QString(QString::DataPointer(bloque, libre, fin - libre)));
                    // The next text starts right after this one's terminator. Accented text uses
                    // fewer units than reserved, and the remainder stays unused at the end of the
                    // block.
                    libre = fin + 1;
                }
                break;
            case SQLITE_BLOB: {
                const auto* b = static_cast<const char*>(sqlite3_value_blob(c.valor));
                v[i] = QVariant(QByteArray(b, sqlite3_value_bytes(c.valor)));
                break;
            }
            default:
                break;  // NULL stays a null QVariant
            }
        }
        // Drops the allocation's own reference: the strings now hold the block.
        if (bloque && !bloque->deref()) QTypedArrayData<char16_t>::deallocate(bloque);
        return valores;
    }

private:
    struct Columna {
        sqlite3_value* valor = nullptr;
        int tipo = SQLITE_NULL;
        const char* datos = nullptr;
        int bytes = 0;
    };

    // Writes the UTF-16 of `n` UTF-8 bytes at `out` exactly as QString::fromUtf8 would; returns the end.
    char16_t* decodificar(char16_t* out, const char* datos, int n) {
        const auto* b = reinterpret_cast<const unsigned char*>(datos);
        unsigned char altos = 0;
        // Joining all bytes with OR tests the whole text in one comparison: only pure ASCII stays
        // under 0x80. There each byte is one UTF-16 unit and can be copied directly. An "é" is C3
        // A9, which gives EB and takes the decoder.
        for (int i = 0; i < n; ++i) altos |= b[i];
        if (altos < 0x80) {
            for (int i = 0; i < n; ++i) out[i] = b[i];
            return out + n;
        }
        return reinterpret_cast<char16_t*>(
            decodificador_.appendToBuffer(reinterpret_cast<QChar*>(out), QByteArrayView(datos, n)));
    }

    int ncol_;
    std::vector<Columna> columnas_;
    // Stateless, so each value is decoded on its own (a leading BOM dropped), as QString::fromUtf8 does.
    QStringDecoder decodificador_{QStringDecoder::Utf8, QStringConverter::Flag::Stateless};
};

// Binds one value at position `i`, counted from 1, and returns SQLite's code. Null comes first,
// then integers before other numbers so that whole values keep their integer storage. Types with
// no case of their own are bound as text.
int ligar(sqlite3_stmt* st, int i, const QVariant& v) {
    if (v.isNull() || !v.isValid()) return sqlite3_bind_null(st, i);
    if (utilidades::es_entero(v)) return sqlite3_bind_int64(st, i, v.toLongLong());
    if (utilidades::es_numero(v)) return sqlite3_bind_double(st, i, v.toDouble());
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because the array dies when this
        // block ends. The text case below relies on the same.
        return sqlite3_bind_blob64(st, i, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        return sqlite3_bind_text64(st, i, t.constData(), static_cast<sqlite3_uint64>(t.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

// Resets the statement whatever happens, so a cached statement never holds a read lock.
struct Reinicio {
    sqlite3_stmt* st;
    ~Reinicio() {
        sqlite3_reset(st);
        // A reset keeps the bound values, so they are cleared apart; otherwise a cached statement
        // would hold on to large texts or images until its next use.
        sqlite3_clear_bindings(st);
    }
};

}  // namespace

namespace {

// The writers of this process, each on its own connection: a connection waiting for the lock is woken by
// the holder's commit instead of sleeping blind, and a holder that takes the lock again and again (the
// phone's inbox) can let a waiting writer (a sale at the counter) in first.
struct TurnoDeEscritura {
    std::mutex m;
    std::condition_variable cv;
    std::uint64_t liberaciones = 0;  // commits and rollbacks
    std::uint64_t tomas = 0;         // write locks taken
    int esperando = 0;               // connections waiting in order to write
    int cediendo = 0;                // holders letting a waiter in
};

// A local static, so it is created on first use, with the thread-safe initialisation C++
// guarantees, and shared by all connections.
TurnoDeEscritura& turno() {
    static TurnoDeEscritura t;
    return t;
}

// Call it once the lock is really free. The counter changes under the mutex so a waiter cannot
// miss it between its check and its sleep, and everyone is woken because waiters of both kinds
// share the condition variable.
void avisar_liberacion() {
    TurnoDeEscritura& t = turno();
    {
        std::lock_guard<std::mutex> l(t.m);
        ++t.liberaciones;
    }
    t.cv.notify_all();
}

// Counts a taken write lock and wakes sleepers only when some holder is yielding, which keeps
// ordinary writes from waking every waiting connection for nothing.
void avisar_toma() {
    TurnoDeEscritura& t = turno();
    std::unique_lock<std::mutex> l(t.m);
    ++t.tomas;
    const bool alguien_cede = t.cediendo > 0;
    l.unlock();
    if (alguien_cede) t.cv.notify_all();
}

}  // namespace

int Conexion::escritores_en_espera() {
    TurnoDeEscritura& t = turno();
    std::lock_guard<std::mutex> l(t.m);
    return t.esperando;
}

// SQLite calls this when it finds the database locked; `veces` is 0 on the first call of each wait
// and starts the clock. Returning 1 makes SQLite try again, and 0 makes it give up with a busy
// error once ESPERA_OCUPADA_MS has passed.
int Conexion::al_estar_ocupada(void* conexion, int veces) {
    auto* c = static_cast<Conexion*>(conexion);
    const auto ahora = std::chrono::steady_clock::now();
    if (veces == 0) c->espera_desde_ = ahora;
    const auto limite = c->espera_desde_ + std::chrono::milliseconds(ESPERA_OCUPADA_MS);
    if (ahora >= limite) return 0;
    TurnoDeEscritura& t = turno();
    std::unique_lock<std::mutex> l(t.m);
    // A release that came between SQLite's failed attempt and this reading is not noticed; the 5
    // ms limit of the wait covers that case.
    const std::uint64_t vistas = t.liberaciones;
    const bool escritor = c->quiere_escribir_;
    // Only connections that want to write are counted, so a waiting reader does not make
    // ceder_escritura pause.
    if (escritor) ++t.esperando;
    // A holder in another process sends no word: try again every few milliseconds as well.
    t.cv.wait_until(l, std::min(limite, ahora + std::chrono::milliseconds(5)), [&] { return t.liberaciones != vistas; });
    if (escritor) --t.esperando;
    return 1;
}

// For a holder that writes repeatedly: call it after a commit and before the next write. It
// returns at once inside a transaction, where the lock would not be free, or when no writer waits.
// Otherwise it sleeps until someone takes the lock or ESPERA_PARA_CEDER_MS runs out.
void Conexion::ceder_escritura() {
    vigilar();
    if (!sqlite3_get_autocommit(db_)) return;
    TurnoDeEscritura& t = turno();
    std::unique_lock<std::mutex> l(t.m);
    if (t.esperando == 0) return;
    // Compared for change only, since the counter also rises on each successful step of a writing
    // statement and not just once per transaction.
    const std::uint64_t tomas = t.tomas;
    ++t.cediendo;
    t.cv.wait_for(l, std::chrono::milliseconds(ESPERA_PARA_CEDER_MS), [&] { return t.tomas != tomas; });
    --t.cediendo;
}

// Steps a statement with the intention flag raised around the call, because the busy handler runs
// inside sqlite3_step and reads it there. A successful step of a writing statement means the lock
// was obtained, so it is announced.
int Conexion::paso(sqlite3_stmt* st) {
    const bool escribe = !sqlite3_stmt_readonly(st);
    quiere_escribir_ = escribe;
    const int rc = sqlite3_step(st);
    quiere_escribir_ = false;
    if (escribe && (rc == SQLITE_ROW || rc == SQLITE_DONE)) avisar_toma();
    return rc;
}

Conexion::~Conexion() { cerrar(); }

// The member db_ is set last, so a failed opening leaves no half-prepared connection behind.
// SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking, which requires that one thread at a time
// use the connection.
void Conexion::abrir(const QString& ruta) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(ruta.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may return a handle even when opening fails; the message is read from it before
        // it is closed.
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("unable to open database file");
        sqlite3_close_v2(db);
        // A constraint code is replaced so that a failed opening is reported as a storage error
        // and not as an integrity one.
        lanzar_error_sqlite(rc == SQLITE_CONSTRAINT ? SQLITE_CANTOPEN : rc, msg);
    }
    sqlite3_extended_result_codes(db, 0);
    // Every search of the store compares through it.
    if (!plegado::registrar_en(db)) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        lanzar_error_sqlite(SQLITE_ERROR, msg);
    }
    // SQLite keeps the `this` pointer, so the object must not move while the connection is open.
    sqlite3_busy_handler(db, &Conexion::al_estar_ocupada, this);
    db_ = db;
    cerrada_ = false;
}

// Rows changed through this connection since it was opened. Together with version_de_datos, which
// moves when another connection commits, it lets a caller notice changes from either side.
qint64 Conexion::cambios_propios() const {
    vigilar();
    return sqlite3_total_changes64(db_);
}

qint64 Conexion::version_de_datos() { return escalar(QStringLiteral("PRAGMA data_version")).toLongLong(); }

// Can be called more than once; the destructor uses it too. Cached statements are finalised first
// because sqlite3_close_v2 would otherwise keep the connection alive until the last one goes.
void Conexion::cerrar() {
    if (!db_) return;
    for (auto* st : std::as_const(cache_)) sqlite3_finalize(st);
    cache_.clear();
    // An open transaction is discarded by closing.
    const bool soltaba = !sqlite3_get_autocommit(db_);
    sqlite3_close_v2(db_);
    if (soltaba) avisar_liberacion();
    db_ = nullptr;
    cerrada_ = true;
}

void Conexion::vigilar() const {
    if (!db_) throw ErrorBaseCerrada(QStringLiteral("Cannot operate on a closed database."));
}

// Call it straight after the failing call: the message and the system number belong to the
// connection and a later call may replace them.
void Conexion::fallar(int codigo) const {
    lanzar_error_sqlite(codigo, QString::fromUtf8(sqlite3_errmsg(db_)), sqlite3_system_errno(db_));
}

sqlite3* Conexion::handle() const {
    vigilar();
    return db_;
}

// The cache key is the exact SQL text and entries stay until cerrar, so values should go in as
// parameters: text with values written into it would add one statement per value. The returned
// statement belongs to the cache and must not be finalised by the caller.
sqlite3_stmt* Conexion::preparar(const QString& sql) {
    vigilar();
    if (auto it = cache_.constFind(sql); it != cache_.constEnd()) return it.value();
    sqlite3_stmt* st = nullptr;
    const QByteArray texto = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(db_, texto.constData(), static_cast<int>(texto.size()), SQLITE_PREPARE_PERSISTENT,
                                      &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        fallar(rc);
    }
    // Text that is empty or only comments prepares without error but yields no statement.
    if (!st) throw ErrorOperacional(QStringLiteral("empty statement"));
    cache_.insert(sql, st);
    return st;
}

// The BEGIN is a plain one and takes no lock yet; the lock is requested when the statement is
// stepped. Later writes find the transaction open and join it, and nothing is stored for good
// until commit.
void Conexion::abrir_transaccion_si_escribe(const QString& sql) {
    if (sqlite3_get_autocommit(db_) && escribe(sql)) {
        const int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fallar(rc);
    }
}

void Conexion::ligar_parametros(sqlite3_stmt* st, const QString& sql, const QVariantList& parametros) {
    const int esperados = sqlite3_bind_parameter_count(st);
    // Checked before binding because SQLite treats a parameter left unbound as NULL and would not
    // complain.
    if (esperados != parametros.size())
        throw ErrorOperacional(QStringLiteral("Incorrect number of bindings supplied. The current statement uses %1, and there are %2 supplied.")
                                   .arg(esperados)
                                   .arg(parametros.size()));
    for (int i = 0; i < parametros.size(); ++i) {
        const int rc = ligar(st, i + 1, parametros.at(i));
        if (rc != SQLITE_OK) fallar(rc);
    }
    // Opened only after all values are bound, so a wrong count or a failed binding does not leave
    // an empty transaction behind.
    abrir_transaccion_si_escribe(sql);
}

// Reads the complete result into memory; the rows share one list of column names. For long results
// that need no copy, recorrer visits them one at a time.
Filas Conexion::consultar(const QString& sql, const QVariantList& parametros) {
    sqlite3_stmt* st = preparar(sql);
    // Set up before binding so that the statement is also reset when binding or a step throws.
    Reinicio reinicio{st};
    ligar_parametros(st, sql, parametros);
    Filas filas;
    const int ncol = sqlite3_column_count(st);
    QStringList columnas;
    columnas.reserve(ncol);
    for (int i = 0; i < ncol; ++i) columnas.append(QString::fromUtf8(sqlite3_column_name(st, i)));
    LectorFila lector(ncol);
    for (;;) {
        const int rc = paso(st);
        if (rc == SQLITE_ROW) {
            filas.append(Fila(columnas, lector.leer(st)));
        } else if (rc == SQLITE_DONE) {
            break;
        } else {
            fallar(rc);
        }
    }
    return filas;
}

// Calls `cada` once per row without building a Fila. The row passed is a window on the live
// statement: its values must be copied to outlast the call. The callback must not run this same
// SQL on this connection, as it would get the same cached statement and reset it halfway. If the
// callback throws, Reinicio still resets the statement.
void Conexion::recorrer(const QString& sql, const QVariantList& parametros,
                        const std::function<void(const FilaCruda&)>& cada) {
    sqlite3_stmt* st = preparar(sql);
    Reinicio reinicio{st};
    ligar_parametros(st, sql, parametros);
    const FilaCruda fila(st);
    for (;;) {
        const int rc = paso(st);
        if (rc == SQLITE_ROW) {
            cada(fila);
        } else if (rc == SQLITE_DONE) {
            break;
        } else {
            fallar(rc);
        }
    }
}

// Exact, case-sensitive match that returns the first column of that name, or -1. tipo answers Nulo
// for a negative position, so valor gives a null QVariant for a column that is not there.
int FilaCruda::posicion(const char* nombre) const {
    const int n = sqlite3_column_count(st_);
    for (int i = 0; i < n; ++i)
        if (std::strcmp(sqlite3_column_name(st_, i), nombre) == 0) return i;
    return -1;
}

FilaCruda::Tipo FilaCruda::tipo(int i) const {
    // The enumeration repeats SQLite's numbers, which is what allows the direct cast; the build
    // stops if they ever differ.
    static_assert(int(Tipo::Entero) == SQLITE_INTEGER && int(Tipo::Real) == SQLITE_FLOAT &&
                  int(Tipo::Texto) == SQLITE_TEXT && int(Tipo::Blob) == SQLITE_BLOB && int(Tipo::Nulo) == SQLITE_NULL);
    return i < 0 ? Tipo::Nulo : static_cast<Tipo>(sqlite3_column_type(st_, i));
}

qint64 FilaCruda::entero(int i) const { return sqlite3_column_int64(st_, i); }

double FilaCruda::real(int i) const { return sqlite3_column_double(st_, i); }

// The view points into SQLite's memory and ends with the next step. As in LectorFila, the text is
// asked for before its length. NULL gives an empty view, so use tipo to tell it from empty text.
std::string_view FilaCruda::texto(int i) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    return t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(st_, i))) : std::string_view();
}

QVariant FilaCruda::valor(int i) const {
    switch (tipo(i)) {
    case Tipo::Entero:
        return QVariant(static_cast<qlonglong>(entero(i)));
    case Tipo::Real:
        return QVariant(real(i));
    case Tipo::Texto: {
        const std::string_view t = texto(i);
        return QVariant(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    }
    case Tipo::Blob: {
        const auto* b = static_cast<const char*>(sqlite3_column_blob(st_, i));
        return QVariant(QByteArray(b, sqlite3_column_bytes(st_, i)));
    }
    case Tipo::Nulo:
        break;
    }
    return QVariant();
}

// Takes the first row after reading them all, so a query that matches many rows pays for every
// one.
std::optional<Fila> Conexion::consultar_uno(const QString& sql, const QVariantList& parametros) {
    Filas f = consultar(sql, parametros);
    if (f.isEmpty()) return std::nullopt;
    return f.first();
}

// A null QVariant can mean either that there was no row or that the value was NULL.
QVariant Conexion::escalar(const QString& sql, const QVariantList& parametros) {
    Filas f = consultar(sql, parametros);
    if (f.isEmpty() || f.first().size() == 0) return QVariant();
    return f.first().en(0);
}

// Runs any statement through consultar and returns the rows changed by the latest INSERT, UPDATE
// or DELETE. Other statements leave that number as it was, so it is meaningful only after one of
// those three.
qint64 Conexion::ejecutar(const QString& sql, const QVariantList& parametros) {
    consultar(sql, parametros);
    return sqlite3_changes64(db_);
}

// Runs several statements in a row, without parameters or cache. It opens no transaction itself:
// outside one, each statement is stored on its own and those before a failure remain.
void Conexion::ejecutar_script(const QString& sql) {
    vigilar();
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The text is copied before sqlite3_free releases the buffer SQLite allocated for it.
        const QString msg = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_free(error);
        lanzar_error_sqlite(rc, msg);
    }
}

qint64 Conexion::ultimo_id() const {
    vigilar();
    return sqlite3_last_insert_rowid(db_);
}

bool Conexion::en_transaccion() const {
    vigilar();
    return sqlite3_get_autocommit(db_) == 0;
}

// Takes the write lock at once instead of at the first write, so data read inside the transaction
// cannot be changed by another connection before it is written back. Inside an open transaction it
// does nothing.
void Conexion::comenzar_escritura() {
    vigilar();
    if (!sqlite3_get_autocommit(db_)) return;
    // BEGIN IMMEDIATE does not go through paso, so the flag and the notice are handled here.
    quiere_escribir_ = true;
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    quiere_escribir_ = false;
    if (rc != SQLITE_OK) fallar(rc);
    avisar_toma();
}

void Conexion::commit() {
    vigilar();
    if (sqlite3_get_autocommit(db_)) return;
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    // A COMMIT that fails as busy leaves the transaction open and the lock held, so the state is
    // asked again before waking anyone. The notice comes before fallar, which throws.
    if (sqlite3_get_autocommit(db_)) avisar_liberacion();
    if (rc != SQLITE_OK) fallar(rc);
}

void Conexion::rollback() {
    vigilar();
    // SQLite undoes the transaction by itself after some errors, such as a full disk; there is
    // then nothing left to roll back, and a ROLLBACK would fail.
    if (sqlite3_get_autocommit(db_)) return;
    const int rc = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (sqlite3_get_autocommit(db_)) avisar_liberacion();
    if (rc != SQLITE_OK) fallar(rc);
}
