/*
 * Prepares a database with a fixed clock and known records, and gives tests short ways to send
 * operations to the phone inbox and look at the outcome. A test builds operations with op, sends
 * them through aplicar or aplicar1, and then reads the returned items, the audit entries or the
 * row counts. The ids stored in the fixture during SetUp are what the operations refer to. Records
 * are made through the store's own methods, except employees, which are inserted with SQL on the
 * same connection.
 */
#pragma once
// A small clinic for the phone-link tests: two active employees and one gone, clients, pets, services,
// products of each stock mode, a vet, and helpers that build operations and read what they left.
#include "comun/bd_temporal.h"
#include "comun/mensajes.h"
#include "store/acceso_conexion.h"

#include "services/movil.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

using nlohmann::json;

// Shortens comparisons between Qt text and the std::string values that JSON gives.
inline std::string s(const QString& t) { return t.toStdString(); }
// Lets a failed GoogleTest comparison print a QString as readable text.
inline std::ostream& operator<<(std::ostream& os, const QString& t) { return os << t.toStdString(); }

class BdMovil : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // The clock is set before any record is created, so whatever takes its date from it gets
        // the same one on every run.
        fijar(QStringLiteral("2026-09-26 10:00:00"));
        empleado(QStringLiteral("ana"), QStringLiteral("Ana Torres"));
        empleado(QStringLiteral("luis"), QStringLiteral("Luis Pérez"));
        empleado(QStringLiteral("beto"), QStringLiteral("Beto Gómez"), false);
        // Ana has the optional data filled in, a 10 discount and a card among them; Bruno has
        // little more than a phone, so tests can compare a full record with a sparse one.
        cliente_ana = db->agregar_cliente(QStringLiteral("Ana López"), QStringLiteral("5512345678"),
                                          QStringLiteral("ana@correo.mx"), QStringLiteral("Centro 1"),
                                          {.descuento = 10, .tiene_tarjeta = true, .numero_tarjeta = QStringLiteral("TJ-777"),
                                           .rfc = QStringLiteral("LOAA800101XYZ"), .uso_cfdi = QStringLiteral("G03")});
        cliente_bruno = db->agregar_cliente(QStringLiteral("Bruno Díaz"), QStringLiteral("5587654321"), QString(), QString());
        firulais = db->agregar_mascota(cliente_ana, QStringLiteral("Firulais"), QStringLiteral("Perro"),
                                       {.sexo = QStringLiteral("Macho"), .peso_kg = 12.0, .microchip = QStringLiteral("0012345")});
        michi = db->agregar_mascota(cliente_bruno, QStringLiteral("Michi"), QStringLiteral("Gato"));
        bano = db->agregar_servicio(QStringLiteral("Baño"), 150.0,
                                    {.categoria = QStringLiteral("Estética"), .duracion_minutos = 30, .costo_estimado = 40.0});
        vacuna = db->agregar_servicio(QStringLiteral("Vacuna"), 300.0, {.duracion_minutos = 15});
        croquetas = db->agregar_producto(QStringLiteral("CRO-1"), QStringLiteral("Croquetas 2 kg"), QString(),
                                         QStringLiteral("Alimento"), 123.45, 250.5, 10, 3, QString(), QString(), QString());
        tramadol = db->agregar_producto(QStringLiteral("TRA-1"), QStringLiteral("Tramadol 50 mg"), QString(),
                                        QStringLiteral("Medicamento"), 30.0, 80.0, 5, 1, QString(), QString(), QString(),
                                        {.es_controlado = true});
        // Its stock is 0 and is not tracked, in contrast with the croquetas, which have 10 units
        // and a minimum of 3.
        consulta_cat = db->agregar_producto(QStringLiteral("SIN-1"), QStringLiteral("Desparasitante"), QString(),
                                            QString(), 10.0, 60.0, 0, 0, QString(), QString(), QString(),
                                            {.controla_stock = false, .alerta_stock = false});
        doctora = db->agregar_doctor(QStringLiteral("Dra. Carmen Ruiz"), QString(), QStringLiteral("5500000000"),
                                     QStringLiteral("C123"));
    }

    // The text must match the pattern exactly, seconds included; otherwise the parse gives an
    // invalid date and time.
    void fijar(const QString& momento) {
        reloj::fijar(QDateTime::fromString(momento, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    void empleado(const QString& usuario, const QString& nombre, bool activo = true) {
        // Plain SQL skips the store's rules for new employees and allows an inactive one to be
        // created in a single step. The password column gets a fixed text, not a real hash.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO empleados (usuario, password_hash, nombre_completo, activo) "
                                         "VALUES (?, 'hash-secreto', ?, ?)"),
                          {usuario, nombre, activo ? 1 : 0});
        // The insert went through the raw connection, so it is committed here by hand.
        conexion_de(*db).commit();
    }
    // Books for Ana López and her own pet, so client and pet always agree. A servicio of 0 stands
    // for the bath, and an empty atiende leaves the appointment with nobody assigned.
    qint64 cita(const QString& fecha, const QString& hora, const QString& atiende = QStringLiteral("luis"),
                qint64 servicio = 0, qint64 duracion = 30) {
        return db->agendar_cita(QStringLiteral("Ana López"), servicio ? servicio : bano, fecha, hora,
                                {.cliente_id = cliente_ana,
                                 .empleado_atendio = atiende.isEmpty() ? std::nullopt : std::optional<QString>(atiende),
                                 .duracion_minutos = duracion,
                                 .mascota_id = firulais,
                                 .desde = QStringLiteral("2000-01-01")});
    }

    // One operation: its identifier, kind and data, and any other keys of the operation.
    static json op(const QString& uuid, const QString& tipo, const json& datos, const json& resto = json::object()) {
        // Starts from the extra keys and then writes uuid and tipo, so those two arguments win
        // over the same keys in resto.
        json o = resto;
        o["uuid"] = uuid.toStdString();
        o["tipo"] = tipo.toStdString();
        // A null datos leaves the key out instead of sending null, which lets a test build an
        // operation that has no data.
        if (!datos.is_null()) o["datos"] = datos;
        return o;
    }
    json aplicar(const json& operaciones, const QString& telefono = QStringLiteral("Moto de Ana"),
                 const QString& usuario = QStringLiteral("ana")) {
        // The braces form a JSON object with the phone, the user and the operations; operaciones
        // is passed as it comes, so it should already be an array.
        return movil::aplicar_bandeja(*db, {{"telefono", telefono.toStdString()},
                                            {"usuario", usuario.toStdString()},
                                            {"operaciones", operaciones}});
    }
    // Takes the first processed item. If the answer held none, indexing would give null rather
    // than an error, and reading the item's message would then throw.
    json aplicar1(const json& operacion) { return aplicar(json::array({operacion}))["procesadas"][0]; }

    Filas auditoria(const QString& accion = QStringLiteral("TAZUMI_MOVIL")) {
        return conexion_de(*db).consultar(QStringLiteral("SELECT * FROM auditoria WHERE accion = ? ORDER BY id"), {accion});
    }
    qint64 contar(const QString& tabla) {
        // A table name cannot be a bound parameter, so it is joined to the text: pass a literal
        // name.
        return conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM ") + tabla).toLongLong();
    }
    QString ultimo_detalle() {
        // The entries come in id order, so the last one is the newest.
        const Filas a = auditoria();
        return a.isEmpty() ? QString() : a.last().texto(QStringLiteral("detalle"));
    }

    qint64 cliente_ana = 0, cliente_bruno = 0, firulais = 0, michi = 0, bano = 0, vacuna = 0;
    qint64 croquetas = 0, tramadol = 0, consulta_cat = 0, doctora = 0;
};

// A missing key gives empty text, but an item that is not an object, or a value that is not a
// string, throws and fails the test.
inline QString mensaje_item(const json& item) { return QString::fromStdString(item.value("mensaje", std::string())); }
inline QString resultado_item(const json& item) {
    return QString::fromStdString(item.value("resultado", std::string()));
}
