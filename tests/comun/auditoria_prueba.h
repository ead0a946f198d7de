#pragma once
// Reads back what the store wrote to the audit log, for tests that check an action's entry whole.
#include "store/acceso_conexion.h"
#include "store/database.h"

#include <QList>
#include <QString>

#include <optional>
#include <ostream>

struct EntradaAuditoria {
    std::optional<QString> usuario;  // NULL when no one was signed in
    QString accion;
    std::optional<QString> entidad;
    std::optional<qint64> entidad_id;
    QString detalle;

    bool operator==(const EntradaAuditoria&) const = default;
};

inline void PrintTo(const EntradaAuditoria& e, std::ostream* os) {
    const auto o = [](const std::optional<QString>& t) { return t ? "'" + t->toStdString() + "'" : std::string("NULL"); };
    *os << "{" << o(e.usuario) << ", " << e.accion.toStdString() << ", " << o(e.entidad) << ", "
        << (e.entidad_id ? std::to_string(*e.entidad_id) : std::string("NULL")) << ", '" << e.detalle.toStdString()
        << "'}";
}

inline QList<EntradaAuditoria> entradas_auditoria(Database& db) {
    QList<EntradaAuditoria> entradas;
    for (const Fila& f : conexion_de(db).consultar(QStringLiteral(
             "SELECT empleado_usuario, accion, entidad, entidad_id, detalle FROM auditoria ORDER BY id")))
        entradas.append({f.texto_opt(QStringLiteral("empleado_usuario")), f.texto(QStringLiteral("accion")),
                         f.texto_opt(QStringLiteral("entidad")), f.entero_opt(QStringLiteral("entidad_id")),
                         f.texto(QStringLiteral("detalle"))});
    return entradas;
}

// The newest entry; an empty one when the log is empty (the comparison then fails and shows it).
inline EntradaAuditoria ultima_entrada_auditoria(Database& db) {
    const auto entradas = entradas_auditoria(db);
    return entradas.isEmpty() ? EntradaAuditoria{} : entradas.constLast();
}
