#include "store/database.h"
#include "store/reloj.h"

void Database::reservar_escritura() { conn.comenzar_escritura(); }

std::optional<Fila> Database::movil_operacion(const QString& uuid) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM movil_operaciones WHERE uuid = ?"), {uuid});
}

void Database::anotar_movil_operacion(const QString& uuid, const QString& tipo, const QString& resultado,
                                      const OpcionesMovilOperacion& op) {
    _escritura(op.commit, [&] {
        conn.ejecutar(QStringLiteral("INSERT INTO movil_operaciones (uuid, tipo, resultado, entidad_id, mensaje, "
                                     "telefono, procesada) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {uuid, tipo, resultado, op.entidad_id ? QVariant(*op.entidad_id) : QVariant(),
                       op.mensaje.isEmpty() ? QVariant() : QVariant(op.mensaje),
                       op.telefono ? QVariant(*op.telefono) : QVariant(), reloj::ahora_texto()});
        if (op.detalle && !op.detalle->isEmpty())
            _registrar_auditoria(op.empleado_usuario, QStringLiteral("TAZUMI_MOVIL"), op.entidad, op.entidad_id,
                                 *op.detalle);
    });
}
