#include "store/database.h"
#include "store/respaldos.h"


void Database::optimizar_bd(const std::optional<QString>& empleado_usuario) {
    en_una_transaccion([&] {
        _registrar_auditoria(empleado_usuario, QStringLiteral("OPTIMIZAR_BD"), QStringLiteral("sistema"), std::nullopt,
                             QStringLiteral("Se optimizó (VACUUM) la base de datos."));
    });
    // VACUUM cannot run inside a transaction, hence the audit entry committed on its own first.
    conn.ejecutar_script(QStringLiteral("VACUUM"));
}

QList<QPair<QString, qint64>> Database::contar_historial() {
    QList<QPair<QString, qint64>> r;
    // Table names come from the fixed list above, never from input.
    for (const QString& tabla : TABLAS_HISTORIAL)
        r.append({tabla, conn.escalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)).toLongLong()});
    return r;
}

void Database::respaldar_a(const QString& ruta) {
    // The same online copy as the automatic backups: written beside the target and moved over it, so
    // whatever file was there is replaced and a failed copy leaves it untouched.
    respaldos::copiar_base_de_datos(*this, ruta);
}

namespace {

// While foreign keys are enforced the engine deletes every row of a table that takes part in one on its
// own, with each of its indexes and each reference to it looked up: the purge grew faster than the
// history. Off, each table is emptied at once. The switch only takes outside a transaction; it is put
// back whatever happens.
class LlavesApagadas {
public:
    explicit LlavesApagadas(Conexion& conn) : conn_(conn) {
        if (conn_.en_transaccion() || !conn_.escalar(QStringLiteral("PRAGMA foreign_keys")).toBool()) return;
        conn_.ejecutar_script(QStringLiteral("PRAGMA foreign_keys = OFF"));
        apagadas_ = true;
    }
    ~LlavesApagadas() {
        if (!apagadas_) return;
        try {
            conn_.ejecutar_script(QStringLiteral("PRAGMA foreign_keys = ON"));
        } catch (...) {
        }
    }
    bool apagadas() const { return apagadas_; }
    LlavesApagadas(const LlavesApagadas&) = delete;
    LlavesApagadas& operator=(const LlavesApagadas&) = delete;

private:
    Conexion& conn_;
    bool apagadas_ = false;
};

}  // namespace

ResultadoBorrarHistorial Database::borrar_historial(const OpcionesBorrarHistorial& opciones) {
    if (turno_abierto())
        throw ErrorValidacion(QStringLiteral("Hay un turno de caja abierto. Ciérralo antes de borrar el historial."));
    const LlavesApagadas llaves(conn);
    return en_una_transaccion([&] {
        // The write lock first: counts, stock and deletions then all see one state of the file.
        conn.comenzar_escritura();
        if (turno_abierto())
            throw ErrorValidacion(
                QStringLiteral("Hay un turno de caja abierto. Ciérralo antes de borrar el historial."));
        ResultadoBorrarHistorial r;
        r.conteo = contar_historial();
        QMap<QString, qint64> cuenta;
        for (const auto& [tabla, n] : r.conteo) {
            r.borradas += n;
            cuenta.insert(tabla, n);
        }

        if (opciones.restaurar_stock) {
            const Filas productos = conn.consultar(QStringLiteral(
                "SELECT p.id, p.nombre, p.codigo, p.stock, "
                "COALESCE((SELECT SUM(cantidad) FROM venta_detalle WHERE producto_id = p.id), 0) - "
                "COALESCE((SELECT SUM(cantidad) FROM devolucion_detalle WHERE producto_id = p.id), 0) AS ajuste "
                "FROM productos p WHERE p.controla_stock = 1 ORDER BY p.nombre COLLATE NOCASE, p.id"));
            for (const Fila& p : productos) {
                const qint64 ajuste = p.entero(QStringLiteral("ajuste"));
                if (ajuste == 0) continue;
                const qint64 antes = p.entero(QStringLiteral("stock"));
                const qint64 despues = std::max<qint64>(0, antes + ajuste);
                conn.ejecutar(QStringLiteral("UPDATE productos SET stock = ? WHERE id = ?"),
                              {despues, p.entero(QStringLiteral("id"))});
                r.stock_restaurado.append(
                    {p.texto(QStringLiteral("nombre")), p.texto(QStringLiteral("codigo")), antes, despues});
            }
        }

        r.controlados_conservados =
            conn.escalar(QStringLiteral("SELECT COUNT(*) FROM registro_controlados WHERE venta_id IS NOT NULL"))
                .toLongLong();
        conn.ejecutar(QStringLiteral("UPDATE registro_controlados SET venta_id = NULL WHERE venta_id IS NOT NULL"));
        for (const char* tabla : {"consultas", "aplicaciones", "internamientos", "citas"})
            conn.ejecutar(QStringLiteral("UPDATE %1 SET venta_id = NULL WHERE venta_id IS NOT NULL")
                              .arg(QLatin1String(tabla)));
        // Sale numbers start again from 1: a ledger entry of an old phone sale would otherwise name a
        // new counter sale and move its cash to the phone's column of the cash cut.
        conn.ejecutar(QStringLiteral(
            "UPDATE movil_operaciones SET entidad_id = NULL WHERE tipo = 'venta' AND entidad_id IS NOT NULL"));

        // Each sale deleted with the keys on makes the engine look for rows still pointing to it; these
        // four columns have no index, so without one the purge would scan them once per sale. Gone again
        // before commit.
        const QStringList sin_indice = llaves.apagadas() ? QStringList()
                                                         : QStringList{QStringLiteral("consultas"), QStringLiteral("aplicaciones"),
                                                                       QStringLiteral("internamientos"),
                                                                       QStringLiteral("registro_controlados")};
        for (const QString& tabla : sin_indice)
            conn.ejecutar_script(
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_purga_%1_venta_id ON %1(venta_id)").arg(tabla));

        const bool hay_secuencia =
            conn.escalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"))
                .isValid();
        for (const QString& tabla : TABLAS_HISTORIAL) {
            conn.ejecutar(QStringLiteral("DELETE FROM %1").arg(tabla));
            if (hay_secuencia) conn.ejecutar(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {tabla});
        }

        for (const QString& tabla : sin_indice)
            conn.ejecutar_script(QStringLiteral("DROP INDEX IF EXISTS idx_purga_%1_venta_id").arg(tabla));
        if (llaves.apagadas()) _sin_referencias_al_historial();

        QString detalle = QStringLiteral("Se borró el historial de operaciones: %1 registro(s) en %2 tablas "
                                         "(ventas: %3, turnos de caja: %4, registros de auditoría: %5). ")
                              .arg(r.borradas)
                              .arg(TABLAS_HISTORIAL.size())
                              .arg(cuenta.value(QStringLiteral("ventas")))
                              .arg(cuenta.value(QStringLiteral("turnos_caja")))
                              .arg(cuenta.value(QStringLiteral("auditoria")));
        if (opciones.restaurar_stock)
            detalle += QStringLiteral("Se devolvió al stock lo vendido en %1 producto(s). ").arg(r.stock_restaurado.size());
        else
            detalle += QStringLiteral("El stock no se modificó. ");
        if (r.controlados_conservados > 0)
            detalle += QStringLiteral("Se conservaron %1 registro(s) de medicamentos controlados, desligados de su venta.")
                           .arg(r.controlados_conservados);
        else
            detalle += QStringLiteral("No había registros de medicamentos controlados que conservar.");
        r.detalle = detalle;
        _registrar_auditoria(opciones.empleado_usuario, QStringLiteral("BORRAR_HISTORIAL"), QStringLiteral("sistema"),
                             std::nullopt, detalle);
        return r;
    });
}

void Database::_sin_referencias_al_historial() {
    // With the keys off nothing stopped a row kept outside the history from naming an erased one. The
    // history is empty now, so any such reference that is not NULL would be one the keys forbid.
    const Filas llaves = conn.consultar(QStringLiteral(
        "SELECT m.name AS tabla, f.\"from\" AS columna, f.\"table\" AS destino FROM sqlite_master m, "
        "pragma_foreign_key_list(m.name) f WHERE m.type = 'table' ORDER BY m.name, f.id, f.seq"));
    for (const Fila& f : llaves) {
        const QString tabla = f.texto(QStringLiteral("tabla"));
        if (TABLAS_HISTORIAL.contains(tabla) || !TABLAS_HISTORIAL.contains(f.texto(QStringLiteral("destino")))) continue;
        // The names come from the file's own schema, quoted as identifiers.
        const auto nombre = [](QString n) { return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
        if (conn.escalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NOT NULL LIMIT 1")
                             .arg(nombre(tabla), nombre(f.texto(QStringLiteral("columna")))))
                .isValid())
            throw ErrorIntegridad(QStringLiteral("FOREIGN KEY constraint failed"));
    }
}

std::optional<QString> Database::archivo_abierto() {
    for (const Fila& f : conn.consultar(QStringLiteral("PRAGMA database_list")))
        if (f.texto(QStringLiteral("name")) == QLatin1String("main") && !f.texto(QStringLiteral("file")).isEmpty())
            return f.texto(QStringLiteral("file"));
    return std::nullopt;
}

QList<QPair<QString, qint64>> Database::contar_datos_ejemplo() {
    QList<QPair<QString, qint64>> r;
    // Table names come from this fixed list, never from input.
    for (const char* tabla : {"productos", "proveedores", "clientes", "doctores", "servicios"})
        r.append({QLatin1String(tabla),
                  conn.escalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE es_ejemplo = 1 AND activo = 1")
                                   .arg(QLatin1String(tabla)))
                      .toLongLong()});
    return r;
}

qint64 Database::contar_registro_controlados() {
    return conn.escalar(QStringLiteral("SELECT COUNT(*) FROM registro_controlados")).toLongLong();
}
