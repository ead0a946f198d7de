#include "store/conexion.h"

#include "store/errores.h"

#include <sqlite3.h>

void lanzar_error_sqlite(int codigo, const QString& mensaje) {
    switch (codigo & 0xff) {
    case SQLITE_CONSTRAINT:
        throw ErrorIntegridad(mensaje);
    case SQLITE_MISUSE:
        throw ErrorBaseCerrada(mensaje);
    default:
        throw ErrorOperacional(mensaje);
    }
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

QVariant leer_columna(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return QVariant(QString::fromUtf8(t, sqlite3_column_bytes(st, i)));
    }
    case SQLITE_BLOB: {
        const auto* b = static_cast<const char*>(sqlite3_column_blob(st, i));
        return QVariant(QByteArray(b, sqlite3_column_bytes(st, i)));
    }
    default:
        return QVariant();
    }
}

int ligar(sqlite3_stmt* st, int i, const QVariant& v) {
    if (v.isNull() || !v.isValid()) return sqlite3_bind_null(st, i);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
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
        sqlite3_clear_bindings(st);
    }
};

}  // namespace

Conexion::~Conexion() { cerrar(); }

void Conexion::abrir(const QString& ruta) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(ruta.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("unable to open database file");
        sqlite3_close_v2(db);
        throw ErrorOperacional(msg);
    }
    sqlite3_extended_result_codes(db, 0);
    db_ = db;
    cerrada_ = false;
}

void Conexion::cerrar() {
    if (!db_) return;
    for (auto* st : std::as_const(cache_)) sqlite3_finalize(st);
    cache_.clear();
    // An open transaction is discarded by closing.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    cerrada_ = true;
}

void Conexion::vigilar() const {
    if (!db_) throw ErrorBaseCerrada(QStringLiteral("Cannot operate on a closed database."));
}

void Conexion::fallar(int codigo) const { lanzar_error_sqlite(codigo, QString::fromUtf8(sqlite3_errmsg(db_))); }

sqlite3* Conexion::handle() const {
    vigilar();
    return db_;
}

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
    if (!st) throw ErrorOperacional(QStringLiteral("empty statement"));
    cache_.insert(sql, st);
    return st;
}

void Conexion::abrir_transaccion_si_escribe(const QString& sql) {
    if (sqlite3_get_autocommit(db_) && escribe(sql)) {
        const int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fallar(rc);
    }
}

Filas Conexion::consultar(const QString& sql, const QVariantList& parametros) {
    sqlite3_stmt* st = preparar(sql);
    Reinicio reinicio{st};
    const int esperados = sqlite3_bind_parameter_count(st);
    if (esperados != parametros.size())
        throw ErrorOperacional(QStringLiteral("Incorrect number of bindings supplied. The current statement uses %1, and there are %2 supplied.")
                                   .arg(esperados)
                                   .arg(parametros.size()));
    for (int i = 0; i < parametros.size(); ++i) {
        const int rc = ligar(st, i + 1, parametros.at(i));
        if (rc != SQLITE_OK) fallar(rc);
    }
    abrir_transaccion_si_escribe(sql);
    Filas filas;
    const int ncol = sqlite3_column_count(st);
    QStringList columnas;
    columnas.reserve(ncol);
    for (int i = 0; i < ncol; ++i) columnas.append(QString::fromUtf8(sqlite3_column_name(st, i)));
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            QVariantList valores;
            valores.reserve(ncol);
            for (int i = 0; i < ncol; ++i) valores.append(leer_columna(st, i));
            filas.append(Fila(columnas, std::move(valores)));
        } else if (rc == SQLITE_DONE) {
            break;
        } else {
            fallar(rc);
        }
    }
    return filas;
}

std::optional<Fila> Conexion::consultar_uno(const QString& sql, const QVariantList& parametros) {
    Filas f = consultar(sql, parametros);
    if (f.isEmpty()) return std::nullopt;
    return f.first();
}

QVariant Conexion::escalar(const QString& sql, const QVariantList& parametros) {
    Filas f = consultar(sql, parametros);
    if (f.isEmpty() || f.first().size() == 0) return QVariant();
    return f.first().en(0);
}

qint64 Conexion::ejecutar(const QString& sql, const QVariantList& parametros) {
    consultar(sql, parametros);
    return sqlite3_changes64(db_);
}

void Conexion::ejecutar_script(const QString& sql) {
    vigilar();
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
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

void Conexion::comenzar_escritura() {
    vigilar();
    if (!sqlite3_get_autocommit(db_)) return;
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fallar(rc);
}

void Conexion::commit() {
    vigilar();
    if (sqlite3_get_autocommit(db_)) return;
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fallar(rc);
}

void Conexion::rollback() {
    vigilar();
    if (sqlite3_get_autocommit(db_)) return;
    const int rc = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fallar(rc);
}
