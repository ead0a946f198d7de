#pragma once
// Option and result types of the store's appointments methods (declared in store/database.h).
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace database {
// Appointment states, in the order of the appointment book's day summary.
extern const QStringList ESTADOS_CITA;
// Durations offered by the booking and moving dialogs; the store accepts any whole minutes from 1.
extern const QList<int> DURACIONES_SERVICIO_MINUTOS;
}  // namespace database

// Optional arguments of agendar_cita. desde: the earliest day allowed, today when not given.
struct OpcionesAgendarCita {
    std::optional<qint64> cliente_id{};
    QString telefono{};
    std::optional<QString> empleado_atendio{};
    std::optional<qint64> duracion_minutos{};
    QString notas{};
    std::optional<QString> empleado_usuario{};
    std::optional<qint64> mascota_id{};
    bool commit = true;
    bool permitir_empalme = false;
    std::optional<QString> desde{};
};
// Optional arguments of mover_cita. An attending employee not given keeps the stored one.
struct OpcionesMoverCita {
    std::optional<QString> empleado_atendio{};
    std::optional<qint64> duracion_minutos{};
    std::optional<QString> empleado_usuario{};
    bool commit = true;
    bool permitir_empalme = false;
    std::optional<QString> desde{};
};
// Optional arguments of cambiar_estado_cita. A sale id not given keeps the stored one.
struct OpcionesEstadoCita {
    std::optional<QString> empleado_usuario{};
    std::optional<qint64> venta_id{};
    bool commit = true;
};
// Optional arguments of listar_citas_dia.
struct OpcionesCitasDia {
    std::optional<QString> empleado_atendio{};
    bool incluir_canceladas = true;
};
// Arguments of citas_de_cliente: by id when given, else by the name compared exactly.
struct OpcionesCitasCliente {
    std::optional<qint64> cliente_id{};
    std::optional<QString> nombre_cliente{};
    int limite = 50;
};
