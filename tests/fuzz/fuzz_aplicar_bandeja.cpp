// Inboxes of any shape against a real store in a temporary folder: every one is answered with an
// acknowledgement (one well-formed item per operation) or with the inbox refusal, no transaction is
// left open, and at exit the file passes SQLite's integrity check.
#include "services/movil.h"
#include "services/servidor_movil.h"
#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/errores.h"
#include "store/reloj.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <memory>

using nlohmann::json;

namespace {

// One store serves all the inputs of a process. It is held through a raw pointer and never
// deleted, so the database is still open when al_salir queries it at exit. The folder has to exist
// before db, because the database file lives inside it.
struct Almacen {
    std::unique_ptr<QTemporaryDir> carpeta;
    std::unique_ptr<Database> db;
    long bandejas = 0, rechazadas = 0, operaciones = 0;
};

Almacen* almacen = nullptr;

// Runs through atexit. Damage done by some earlier input may only show here, so an abort at this
// point concerns the whole sequence of inputs, not just the last one.
void al_salir() {
    if (!almacen || !almacen->db) return;
    const QString r = conexion_de(*almacen->db).escalar(QStringLiteral("PRAGMA integrity_check")).toString();
    std::fprintf(stderr, "bandejas: %ld (rechazadas enteras: %ld), operaciones: %ld, integrity_check: %s\n",
                 almacen->bandejas, almacen->rechazadas, almacen->operaciones, qPrintable(r));
    if (r != QStringLiteral("ok")) std::abort();
}

// A small clinic whose ids the seed inboxes name: clients 1-2, pets 1-2, services 1-2, products 1-3
// (counted, controlled, uncounted), vet 1, appointments 1-3, employees ana, luis and beto (gone).
void armar(Database& db) {
    Conexion& c = conexion_de(db);
    c.ejecutar_script(QStringLiteral(
        "PRAGMA synchronous = OFF;"
        "INSERT INTO empleados (usuario, password_hash, nombre_completo, activo) VALUES "
        "('ana', 'x', 'Ana Torres', 1), ('luis', 'x', 'Luis Pérez', 1), ('beto', 'x', 'Beto Gómez', 0);"));
    // Later rows refer to earlier ones by number: pet 1 is added to client 1 and the appointments
    // name client 1 and pet 1. Reordering these inserts would shift the ids that enteros and the
    // seeds count on.
    db.agregar_cliente(QStringLiteral("Ana López"), QStringLiteral("5512345678"), QString(), QString());
    db.agregar_cliente(QStringLiteral("Bruno Díaz"), QStringLiteral("5587654321"), QString(), QString());
    db.agregar_mascota(1, QStringLiteral("Firulais"), QStringLiteral("Perro"));
    db.agregar_mascota(2, QStringLiteral("Michi"), QStringLiteral("Gato"));
    db.agregar_servicio(QStringLiteral("Baño"), 150.0, {.duracion_minutos = 30, .costo_estimado = 40.0});
    db.agregar_servicio(QStringLiteral("Vacuna"), 300.0, {.duracion_minutos = 15});
    db.agregar_producto(QStringLiteral("CRO-1"), QStringLiteral("Croquetas"), QString(), QStringLiteral("Alimento"), 100,
                        250, 50, 3, QString(), QString(), QString());
    db.agregar_producto(QStringLiteral("TRA-1"), QStringLiteral("Tramadol"), QString(), QStringLiteral("Medicamento"), 30,
                        80, 20, 1, QString(), QString(), QString(), {.es_controlado = true});
    db.agregar_producto(QStringLiteral("SIN-1"), QStringLiteral("Desparasitante"), QString(), QString(), 10, 60, 0, 0,
                        QString(), QString(), QString(), {.controla_stock = false, .alerta_stock = false});
    db.agregar_doctor(QStringLiteral("Dra. Carmen Ruiz"), QString(), QStringLiteral("5500000000"), QStringLiteral("C1"));
    // The date and the first hour also appear in textos, so a generated appointment can land on a
    // slot that is already taken.
    for (const char* hora : {"10:00", "12:00", "16:00"})
        db.agendar_cita(QStringLiteral("Ana López"), 1, QStringLiteral("2026-09-28"), QString::fromLatin1(hora),
                        {.cliente_id = 1, .empleado_atendio = QStringLiteral("luis"), .mascota_id = 1});
    db.abrir_turno(QStringLiteral("luis"), 500.0);
}

// Builds the store on the first call and returns the same one afterwards. What one input writes
// stays for the next, so an outcome can depend on the inputs that ran before it.
Database& base() {
    if (!almacen) {
        almacen = new Almacen;
        // The clock is fixed before the store is filled, so runs don't depend on the day. Dates in
        // textos fall on both sides of it: 2026-09-20 is past and 2026-09-28 is still to come.
        reloj::fijar(QDateTime(QDate(2026, 9, 26), QTime(10, 0)));
        // On Linux /dev/shm is held in memory, which spares the disk the writes of a long run;
        // elsewhere the ordinary temporary folder serves.
        const QString raiz = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        almacen->carpeta = std::make_unique<QTemporaryDir>(raiz + QStringLiteral("/vet_fuzz_XXXXXX"));
        almacen->db = std::make_unique<Database>(almacen->carpeta->filePath(QStringLiteral("veterinaria.db")));
        armar(*almacen->db);
        std::atexit(al_salir);
    }
    return *almacen->db;
}

// The id may be null but must be present, while repetida and texto may be missing. When repetida
// is there it must be true, so an explicit false counts as malformed.
bool item_valido(const json& i) {
    static const QStringList codigos = {movil::APLICADA, movil::CON_AVISO, movil::RECHAZADA, movil::INVALIDA,
                                        movil::EN_ESPERA};
    return i.is_object() && i["uuid"].is_string() && i["resultado"].is_string() &&
           codigos.contains(QString::fromStdString(i["resultado"])) && (i["id"].is_null() || i["id"].is_number_integer()) &&
           i["mensaje"].is_string() && (!i.contains("repetida") || i["repetida"] == true) &&
           (!i.contains("texto") || i["texto"].is_string());
}

// Bytes read one at a time, zero once spent.
struct Bytes {
    const std::uint8_t* p;
    size_t n;
    std::uint8_t uno() {
        // Zeros make generation wind down: valor turns a zero into null, and each loop that takes
        // its count from a byte runs zero times.
        if (n == 0) return 0;
        --n;
        return *p++;
    }
};

// A value of any JSON shape, weighted toward what the appliers read: texts of every kind, numbers at
// the edges, references by id and by the identifiers earlier operations carry.
json valor(Bytes& b, int nivel = 0) {
    static const char* textos[] = {"", " ", "Ana López", "ana", "luis", "beto", "Macho", "Hembra", "M", "Perro",
                                   "2026-09-28", "2026-09-20", "15/01/2024", "2026-02-30", "10:00", "25:00", "9:5",
                                   "diez", "Efectivo", "Tarjeta", "Bitcoin", "producto", "servicio", "consulta",
                                   "traslado", "Producto", "Cancelada", "No asistió", "Atendida", "Programada",
                                   "0", "no", "false", "5512345678", "55 1234 5678", "123", "1e999", "inf", "-3",
                                   "3.5", "0012345", "ñandú 😀", "'); DROP TABLE clientes;--", "CRO-1", "alimento",
                                   "2026-09-26 09:00:00", "2026-09-27 23:00:00", "op-fuzz-0001", "op-fuzz-0002"};
    static const double reales[] = {0.0, -0.0, 0.5, 1.5, -1.0, 449.5, 1e30, -1e30, 1e308, 5e-324, 3500.0, 38.5, 12.25};
    // The smallest 64-bit value is written as a subtraction because 9223372036854775808 does not
    // fit a long long literal.
    static const long long enteros[] = {0, 1, 2, 3, 4, 5, -1, 99999, 9223372036854775807LL, -9223372036854775807LL - 1};
    const std::uint8_t k = b.uno();
    // The remainder picks the shape and, for scalars, the high bits of the same byte pick the
    // value. With k = 50, 50 % 12 is 2 and 50 >> 4 is 3, giving enteros[3], which is 3.
    switch (k % 12) {
    case 0: return nullptr;
    case 1: return bool(k & 16);
    case 2: return enteros[(k >> 4) % std::size(enteros)];
    case 3: return reales[(k >> 4) % std::size(reales)];
    // The largest unsigned 64-bit number, which no signed 64-bit integer can hold.
    case 4: return std::uint64_t(18446744073709551615ULL);
    case 5:
    case 6:
    case 7: return textos[b.uno() % std::size(textos)];
    // This nesting ignores the nivel cap. It still ends, because each level spends a byte and a
    // spent reader yields null.
    case 8: return json{{"id", valor(b, nivel + 1)}};
    // Identifiers run from op-fuzz-1000 to op-fuzz-1015, the same pool bandeja_de draws from, so a
    // reference can hit an operation of the same inbox or of an earlier one.
    case 9: return json{{"uuid", "op-fuzz-" + std::to_string(1000 + b.uno() % 16)}};
    case 10: {
        if (nivel > 3) return json::object();
        json o = json::object();
        // The right side of an assignment is evaluated first, so the bytes of the value come
        // before the byte of its key. A repeated key overwrites the earlier value, leaving fewer
        // members than the count.
        for (int i = b.uno() % 4; i > 0; --i) o[textos[b.uno() % std::size(textos)]] = valor(b, nivel + 1);
        return o;
    }
    default: {
        if (nivel > 3) return json::array();
        json a = json::array();
        for (int i = b.uno() % 4; i > 0; --i) a.push_back(valor(b, nivel + 1));
        return a;
    }
    }
}

// An inbox built from the bytes: each operation a kind, an identifier from a small pool (so that
// repetitions and references happen) and the fields its applier reads, each set or left out.
json bandeja_de(Bytes& b) {
    static const char* campos_datos[] = {
        "nombre", "telefono", "correo", "direccion", "especie", "raza", "sexo", "fecha_nacimiento", "color_senas",
        "peso_kg", "esterilizado", "microchip", "alergias", "notas", "nombre_cliente", "servicio_id", "atiende",
        "fecha", "hora", "duracion", "metodo_pago", "total", "recibido", "folio", "codigo", "categoria",
        "precio_costo", "precio_venta", "controla_stock", "alerta_stock", "stock", "stock_minimo", "es_controlado",
        "cantidad", "motivo"};
    static const char* referencias[] = {"cliente", "mascota", "cita", "producto"};
    json ops = json::array();
    // Asks for one to six operations but stops once the bytes run out, so a very short input gives
    // an empty list.
    for (int n = 1 + b.uno() % 6; n > 0 && b.n > 0; --n) {
        json op = json::object();
        op["uuid"] = "op-fuzz-" + std::to_string(1000 + b.uno() % 16);
        const std::uint8_t t = b.uno();
        // Values 0 to 249 spread evenly, 25 each, over indexes 0 to 9, so the list needs at least
        // ten entries; 250 to 255 give an unknown kind.
        op["tipo"] = t < 250 ? movil::OPERACIONES_QUE_ACEPTA.at(t % 10).toStdString() : std::string("otra_cosa");
        json d = json::object();
        for (int i = b.uno() % 8; i > 0; --i) d[campos_datos[b.uno() % std::size(campos_datos)]] = valor(b);
        if (op["tipo"] == "venta") {
            json renglones = json::array();
            for (int i = b.uno() % 4; i > 0; --i) {
                json r = {{"tipo", valor(b)}, {"cantidad", valor(b)}, {"precio", valor(b)}};
                // Product and service are drawn independently, so a line can carry both, either or
                // neither.
                if (b.uno() & 1) r["producto"] = valor(b);
                if (b.uno() & 1) r["servicio_id"] = valor(b);
                renglones.push_back(r);
            }
            d["renglones"] = renglones;
            if (b.uno() & 1) d["receta"] = {{"diagnostico", valor(b)}, {"peso_kg", valor(b)}, {"temperatura", valor(b)},
                                            {"proxima_revision", valor(b)}, {"doctor_id", valor(b)}};
        }
        // Missing for one byte value in eight, and also when the input is spent, since 0 % 8 is 0.
        if (b.uno() % 8 != 0) op["datos"] = d;
        for (const char* r : referencias)
            if (b.uno() & 1) op[r] = valor(b);
        if (b.uno() & 1) op["antes"] = valor(b);
        if (b.uno() & 1) op["creada"] = valor(b);
        if (b.uno() & 1) op["estado"] = valor(b);
        ops.push_back(op);
    }
    return {{"telefono", valor(b)}, {"usuario", valor(b)}, {"operaciones", ops}};
}

}  // namespace

// First byte even: the rest is an inbox's JSON text as it arrives; odd: the rest builds an inbox.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, size_t largo) {
    // Comes before the length check, so even an empty input sets up the store.
    Database& db = base();
    if (largo == 0) return 0;
    std::optional<json> bandeja;
    if (datos[0] & 1) {
        Bytes b{datos + 1, largo - 1};
        bandeja = bandeja_de(b);
    } else {
        bandeja = servidor_movil::leer_json(std::string(reinterpret_cast<const char*>(datos + 1), largo - 1));
    }
    if (!bandeja) return 0;
    ++almacen->bandejas;
    json acuse;
    // Only ErrorValidacion is expected. Any other exception escapes and ends the run as a finding.
    try {
        acuse = movil::aplicar_bandeja(db, *bandeja);
    } catch (const ErrorValidacion& e) {
        if (e.mensaje() != movil::MENSAJE_NO_ES_BANDEJA) std::abort();
        ++almacen->rechazadas;
        return 0;
    }
    const json& ops = (*bandeja)["operaciones"];
    const json& procesadas = acuse["procesadas"];
    if (!procesadas.is_array() || procesadas.size() != ops.size() || !acuse["resumen"].is_string()) std::abort();
    for (const json& i : procesadas)
        if (!item_valido(i)) std::abort();
    // The next input uses this same connection, so a transaction left open would swallow its
    // writes too.
    if (conexion_de(db).en_transaccion()) std::abort();
    almacen->operaciones += long(ops.size());
    return 0;
}
