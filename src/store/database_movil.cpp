/*
 * Keeps a ledger of phone operations, one row per uuid, and reads the client, pet and product
 * listings meant for the phone. Three savepoint methods bracket one operation: open, then either
 * release to keep its writes or undo to drop them. Each listing can be had as a whole or row by
 * row, from the same SQL text. The last two methods serve change detection, with a remembered
 * fingerprint and a stored mark per table.
 */
#include "store/database.h"
#include "store/reloj.h"

void Database::reservar_escritura() { conn.comenzar_escritura(); }

std::optional<Fila> Database::movil_operacion(const QString& uuid) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM movil_operaciones WHERE uuid = ?"), {uuid});
}

void Database::anotar_movil_operacion(const QString& uuid, const QString& tipo, const QString& resultado,
                                      const OpcionesMovilOperacion& op) {
    // The ledger row and its audit entry share one block, so an exception from either leaves it
    // before it finishes.
    _escritura(op.commit, [&] {
        conn.ejecutar(QStringLiteral("INSERT INTO movil_operaciones (uuid, tipo, resultado, entidad_id, mensaje, "
                                     "telefono, procesada) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {uuid, tipo, resultado, op.entidad_id ? QVariant(*op.entidad_id) : QVariant(),
                       op.mensaje.isEmpty() ? QVariant() : QVariant(op.mensaje),
                       op.telefono ? QVariant(*op.telefono) : QVariant(), reloj::ahora_texto()});
        // The audit entry is optional: without a detail text only the ledger row is written.
        if (op.detalle && !op.detalle->isEmpty())
            _registrar_auditoria(op.empleado_usuario, QStringLiteral("TAZUMI_MOVIL"), op.entidad, op.entidad_id,
                                 *op.detalle);
    });
}

// Outside a transaction SAVEPOINT opens one itself, and releasing it then commits; inside one, the
// writes still wait for the outer commit.
void Database::abrir_punto_movil() { conn.ejecutar_script(QStringLiteral("SAVEPOINT movil_operacion")); }

void Database::soltar_punto_movil() { conn.ejecutar_script(QStringLiteral("RELEASE movil_operacion")); }

void Database::deshacer_punto_movil() noexcept {
    // ROLLBACK TO undoes the writes but leaves the savepoint standing, hence the RELEASE after it.
    // Errors are swallowed because the method is noexcept and a throw would end the program.
    try {
        if (conn.abierta() && conn.en_transaccion())
            conn.ejecutar_script(QStringLiteral("ROLLBACK TO movil_operacion; RELEASE movil_operacion"));
    } catch (...) {
    }
}

namespace {

const QString CLIENTES_PARA_MOVIL = QStringLiteral(
    "SELECT id, nombre, telefono, correo, direccion FROM clientes WHERE activo = 1 ORDER BY nombre COLLATE NOCASE, id");
// The LEFT JOIN keeps a pet whose client row is absent, with duenio as NULL. The client's own
// activo is not tested.
const QString MASCOTAS_PARA_MOVIL = QStringLiteral(
    "SELECT m.id, m.cliente_id, c.nombre AS duenio, m.nombre, m.especie, m.raza, m.sexo, m.fecha_nacimiento, "
    "m.color_senas, m.peso_kg, m.esterilizado, m.microchip, m.alergias, m.notas "
    "FROM mascotas m LEFT JOIN clientes c ON c.id = m.cliente_id "
    "WHERE m.activo = 1 ORDER BY m.nombre COLLATE NOCASE, m.id");
const QString PRODUCTOS_PARA_MOVIL = QStringLiteral(
    "SELECT id, codigo, nombre, categoria, precio_venta, stock, stock_minimo, controla_stock, alerta_stock, "
    "es_controlado, fecha_vencimiento FROM productos WHERE 1 = 1 AND activo = 1 ORDER BY nombre COLLATE NOCASE, id");

}  // namespace

Filas Database::clientes_para_movil() { return conn.consultar(CLIENTES_PARA_MOVIL); }
Filas Database::mascotas_para_movil() { return conn.consultar(MASCOTAS_PARA_MOVIL); }
Filas Database::productos_para_movil() { return conn.consultar(PRODUCTOS_PARA_MOVIL); }

// Hands each row to cada instead of building the list in memory.
void Database::clientes_para_movil(const std::function<void(const FilaCruda&)>& cada) {
    conn.recorrer(CLIENTES_PARA_MOVIL, {}, cada);
}
void Database::mascotas_para_movil(const std::function<void(const FilaCruda&)>& cada) {
    conn.recorrer(MASCOTAS_PARA_MOVIL, {}, cada);
}
void Database::productos_para_movil(const std::function<void(const FilaCruda&)>& cada) {
    conn.recorrer(PRODUCTOS_PARA_MOVIL, {}, cada);
}

std::string Database::huella_movil(const QVariantList& clave, const std::function<std::string()>& calcular) {
    // Asked again and again by a phone that has the snapshot already, while the clinic mostly sells.
    return _releer(huella_movil_vista_, clave, calcular);
}

std::optional<qint64> Database::marca_de_tabla(const QString& tabla) {
    // Inside a transaction the mark could reflect changes that are later rolled back, so none is
    // given.
    if (conn.en_transaccion()) return std::nullopt;
    const QVariant marca = conn.escalar(QStringLiteral("SELECT marca FROM marcas_de_tabla WHERE tabla = ?"), {tabla});
    // A table with no mark gives nullopt, which callers can tell apart from a mark of 0.
    if (marca.isNull()) return std::nullopt;
    return marca.toLongLong();
}
