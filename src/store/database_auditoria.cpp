#include "store/captura.h"
#include "store/database.h"
#include "store/reloj.h"

namespace {

using captura::opcional;

}  // namespace

void Database::_registrar_auditoria(const std::optional<QString>& empleado_usuario, const QString& accion,
                                    const std::optional<QString>& entidad, std::optional<qint64> entidad_id,
                                    const QString& detalle) {
    conn.ejecutar(QStringLiteral("INSERT INTO auditoria (fecha, empleado_usuario, accion, entidad, entidad_id, detalle) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"),
                  {reloj::ahora_texto(), opcional(empleado_usuario), accion, opcional(entidad), opcional(entidad_id), detalle});
}

void Database::registrar_auditoria(const std::optional<QString>& empleado_usuario, const QString& accion,
                                   const QString& entidad, std::optional<qint64> entidad_id, const QString& detalle) {
    _escritura(true, [&] { _registrar_auditoria(empleado_usuario, accion, entidad, entidad_id, detalle); });
}

Filas Database::listar_auditoria(const FiltroAuditoria& filtro) {
    // The day bounds are compared with the stored text itself (not date(fecha)) so the fecha index
    // serves them: for "%Y-%m-%d %H:%M:%S" texts, fecha >= start day and fecha < the day after the
    // end day select exactly the rows whose date lies in the range. An unreadable bound makes date()
    // NULL, and the comparison then matches nothing.
    QString sql = QStringLiteral("SELECT * FROM auditoria WHERE 1 = 1");
    QVariantList params;
    if (filtro.fecha_inicio) {
        sql += QStringLiteral(" AND fecha >= date(?)");
        params << *filtro.fecha_inicio;
    }
    if (filtro.fecha_fin) {
        sql += QStringLiteral(" AND fecha < date(?, '+1 day')");
        params << *filtro.fecha_fin;
    }
    const QString texto = filtro.texto.value_or(QString()).trimmed();
    if (!texto.isEmpty()) {
        sql += QStringLiteral(" AND (contiene_plegado(empleado_usuario, ?) OR contiene_plegado(accion, ?)"
                              " OR contiene_plegado(detalle, ?))");
        params << texto << texto << texto;
    }
    sql += QStringLiteral(" ORDER BY fecha DESC, id DESC LIMIT ?");
    params << filtro.limite;
    return conn.consultar(sql, params);
}

qint64 Database::contar_auditoria() {
    return conn.escalar(QStringLiteral("SELECT COUNT(*) FROM auditoria")).toLongLong();
}

qint64 Database::eliminar_auditoria_antigua(int dias, const std::optional<QString>& empleado_usuario) {
    const QString limite = reloj::texto_de(reloj::ahora().addDays(-dias));
    const qint64 viejos =
        conn.escalar(QStringLiteral("SELECT COUNT(*) FROM auditoria WHERE fecha < ?"), {limite}).toLongLong();
    if (viejos == 0) return 0;
    return en_una_transaccion([&] {
        // The count that goes into the record is the one deleted inside the transaction.
        const qint64 cantidad = conn.ejecutar(QStringLiteral("DELETE FROM auditoria WHERE fecha < ?"), {limite});
        if (cantidad == 0) return cantidad;
        _registrar_auditoria(empleado_usuario, QStringLiteral("ELIMINAR_AUDITORIA_ANTIGUA"), QStringLiteral("sistema"),
                             std::nullopt,
                             QStringLiteral("Se eliminaron %1 registro(s) de auditoría con más de %2 días de antigüedad.")
                                 .arg(cantidad)
                                 .arg(dias));
        return cantidad;
    });
}
