/*
 * Opens the database and holds helpers for text, rounding, amount checks and password hashing. The
 * constructor opens the connection, creates the schema and then migrates it, committing after both
 * steps; a failure there rolls back and closes. A stored password is a salt and a derived key in
 * hex, joined by '$', and checking one repeats the hashing with the stored salt.
 */
#include "store/database.h"

#include "store/plegado.h"
#include "store/reloj.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cmath>

namespace database {

const QStringList DIAS_SEMANA = {QStringLiteral("Lunes"),   QStringLiteral("Martes"),  QStringLiteral("Miércoles"),
                                 QStringLiteral("Jueves"),  QStringLiteral("Viernes"), QStringLiteral("Sábado"),
                                 QStringLiteral("Domingo")};

// Form D splits a letter from its accent, so dropping the non-spacing marks turns "Miércoles" into
// "Miercoles"; ñ becomes n in the same way. Case is kept.
QString _sin_acentos(const QString& texto) {
    const QString descompuesto = texto.normalized(QString::NormalizationForm_D);
    QString r;
    r.reserve(descompuesto.size());
    for (const QChar c : descompuesto)
        if (c.category() != QChar::Mark_NonSpacing) r.append(c);
    return r;
}

QString _clave_comparacion(const QString& texto) { return plegado::clave(texto); }

// Whole pesos, halves upward: 12.5 gives 13 and -12.5 gives -12.
double redondear_moneda(double monto) { return std::floor(monto + 0.5); }

// A tiny nudge first: 107.325 is held as 107.32499999..., and a cent is what a person would round.
double redondear_centavos(double monto) { return std::round(monto * 100.0 * (1.0 + 1e-12)) / 100.0; }

// NaN and infinity are refused, but negative amounts pass down to -MONTO_MAXIMO, so a caller that
// needs a positive one must check that itself.
void validar_monto(double monto, const QString& que) {
    if (std::isfinite(monto) && std::fabs(monto) <= MONTO_MAXIMO) return;
    throw ErrorValidacion(QStringLiteral("%1%2 debe ser un monto de hasta %3.")
                              .arg(que.left(1).toUpper(), que.mid(1), utilidades::formatear_moneda(MONTO_MAXIMO)));
}

namespace {

constexpr int ITERACIONES_PBKDF2 = 100000;

// Stored hashes record the salt but not the iteration count, digest or key length; changing one of
// these here makes existing passwords stop matching.
QByteArray derivar(const QString& password, const QByteArray& sal) {
    const QByteArray clave = password.toUtf8();
    QByteArray salida(32, '\0');
    if (PKCS5_PBKDF2_HMAC(clave.constData(), static_cast<int>(clave.size()),
                          reinterpret_cast<const unsigned char*>(sal.constData()), static_cast<int>(sal.size()),
                          ITERACIONES_PBKDF2, EVP_sha256(), static_cast<int>(salida.size()),
                          reinterpret_cast<unsigned char*>(salida.data())) != 1)
        throw ErrorOperacional(QStringLiteral("No se pudo calcular la clave de la contraseña."));
    return salida;
}

bool es_hex(const QString& t) {
    if (t.size() % 2 != 0) return false;
    for (const QChar c : t)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

}  // namespace

// Without a salt, 16 random bytes are drawn, so hashing the same password twice gives different
// texts. With a salt the result is repeatable, which _verificar_password relies on.
QString _hash_password(const QString& password, const std::optional<QString>& salt_hex) {
    QByteArray sal;
    if (salt_hex) {
        if (!es_hex(*salt_hex)) throw ErrorValidacion(QStringLiteral("La sal de la contraseña no es hexadecimal."));
        sal = QByteArray::fromHex(salt_hex->toLatin1());
    } else {
        sal.resize(16);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(sal.data()), static_cast<int>(sal.size())) != 1)
            throw ErrorOperacional(QStringLiteral("No se pudo obtener azar seguro para la contraseña."));
    }
    return QString::fromLatin1(sal.toHex()) + QLatin1Char('$') + QString::fromLatin1(derivar(password, sal).toHex());
}

// A missing or malformed hash, or a failed derivation, counts as a wrong password instead of
// raising an error.
bool _verificar_password(const QString& password, const std::optional<QString>& hash_guardado) {
    if (!hash_guardado) return false;
    const QStringList partes = hash_guardado->split(QLatin1Char('$'));
    if (partes.size() != 2 || partes.at(0).isEmpty() || partes.at(1).isEmpty()) return false;
    if (!es_hex(partes.at(0))) return false;
    QString calculado;
    try {
        calculado = _hash_password(password, partes.at(0));
    } catch (const ErrorBaseDatos&) {
        return false;
    }
    const QByteArray a = calculado.toUtf8();
    const QByteArray b = hash_guardado->toUtf8();
    // CRYPTO_memcmp needs equal lengths; its time does not depend on where the first difference
    // lies.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

}  // namespace database

Database::Database(const QString& nombre) : db_name(nombre) {
    // A missing or zero-length file is taken for a new install by the engine; the backups need to know.
    if (const QFileInfo archivo(db_name); !archivo.exists() || archivo.size() == 0) vacia_desde_ = reloj::ahora();
    conn.abrir(db_name);
    // The connection waits Conexion::ESPERA_OCUPADA_MS for another's lock by its own busy handler.
    conn.ejecutar_script(QStringLiteral("PRAGMA foreign_keys = ON;"));
    try {
        _crear_esquema();
        conn.commit();
        _migrar_esquema();
        conn.commit();
    } catch (...) {
        // ~Database does not run when the constructor throws, so the cleanup is done here.
        _deshacer_silencioso();
        conn.cerrar();
        throw;
    }
}

void Database::close() { conn.cerrar(); }

// The stamp is valid only outside a transaction. With sin_ventas, 12 own changes of which 5 are
// counted in cambios_de_ventas_ give 7.
Database::SelloDeLectura Database::_sello_de_lectura(bool sin_ventas) {
    return {.valido = !conn.en_transaccion(),
            .version = conn.version_de_datos(),
            .propios = conn.cambios_propios() - (sin_ventas ? cambios_de_ventas_ : 0)};
}

// Swallows a failing rollback so that the caller's original exception is the one that travels on.
void Database::_deshacer_silencioso() noexcept {
    try {
        if (conn.abierta()) conn.rollback();
    } catch (...) {
    }
}
