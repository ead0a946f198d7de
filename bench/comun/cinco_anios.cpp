/*
 * Generates a large, repeatable clinic database once, keeps it in a shared folder and hands out
 * private copies for benchmarks to change. ruta() looks for a completion marker in the file and,
 * if it is missing or outdated, takes a lock and has construir() build the file under a temporary
 * name. construir() lets Database create the schema, then generar() inserts the rows in one
 * transaction and writes the marker last. The generator relies on a fixed seed and on row ids
 * being vector index plus one, so the order of inserts and of random draws matters.
 */
#include "comun/cinco_anios.h"

#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace cinco_anios {
namespace {

// Bumped whenever the generated content changes, so an older file is rebuilt.
constexpr int VERSION = 2;
// Key of the config row that generar() writes last and marca() looks for; both must use the same
// one.
const char* const CLAVE_MARCA = "bench_cinco_anios";

QString carpeta() { return QStringLiteral("/tmp/vet_bench"); }
// Each scale has a file of its own, so both sizes can be kept side by side.
QString nombre_base() { return escala() == 1 ? QStringLiteral("cinco_anios") : QStringLiteral("anios_x%1").arg(escala()); }
// At scale 1 the file is cinco_anios.db and at scale 3 anios_x3.db. The lock file takes the same
// base name, so builds of different scales do not wait for each other.
QString ruta_final() { return carpeta() + QStringLiteral("/%1.db").arg(nombre_base()); }

// ---- raw prepared inserts ----

struct Nulo {};
constexpr Nulo NULO{};

// A prepared statement called like a function, with one argument per placeholder in order. Errors
// are thrown, which makes construir() roll the whole build back. It also serves for UPDATE
// statements, whose return value the callers ignore.
class Insercion {
public:
    Insercion(sqlite3* db, const char* sql) : db_(db) {
        // On a failed prepare SQLite leaves st_ null, so throwing from the constructor leaks
        // nothing even though the destructor will not run. The SQL is added to the message to tell
        // which statement failed.
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + ": " + sql);
    }
    ~Insercion() { sqlite3_finalize(st_); }
    // Two copies would finalize the same statement twice.
    Insercion(const Insercion&) = delete;
    Insercion& operator=(const Insercion&) = delete;

    // The number of arguments must equal the number of placeholders. With one too few, the last
    // placeholder would silently keep its value from the previous call, because a reset does not
    // clear bindings. Returns the id of the row just inserted, which is how sales, purchases and
    // stays get linked to their details.
    template <typename... A>
    sqlite3_int64 operator()(const A&... valores) {
        int i = 1;
        (ligar(i++, valores), ...);
        // A finished INSERT or UPDATE answers SQLITE_DONE, so anything else, such as a broken
        // constraint, stops the build.
        if (sqlite3_step(st_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        sqlite3_reset(st_);
        return sqlite3_last_insert_rowid(db_);
    }

private:
    // One overload for each signed integer type the callers pass, so that no call is ambiguous
    // between the integer and double versions.
    void ligar(int i, int v) { sqlite3_bind_int64(st_, i, v); }
    void ligar(int i, long v) { sqlite3_bind_int64(st_, i, v); }
    void ligar(int i, long long v) { sqlite3_bind_int64(st_, i, v); }
    void ligar(int i, double v) { sqlite3_bind_double(st_, i, v); }
    // A length of -1 reads up to the terminating zero. The text is copied, so temporaries may be
    // passed.
    void ligar(int i, const char* v) { sqlite3_bind_text(st_, i, v, -1, SQLITE_TRANSIENT); }
    void ligar(int i, const std::string& v) {
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void ligar(int i, Nulo) { sqlite3_bind_null(st_, i); }
    // Passes the value on to the overload for its type, or binds NULL when there is none. A bare
    // std::nullopt gives no T to deduce, so callers pass a typed optional or Nulo{}.
    template <typename T>
    void ligar(int i, const std::optional<T>& v) {
        if (v) ligar(i, *v);
        else sqlite3_bind_null(st_, i);
    }

    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before SQLite's buffer is freed, since the exception outlives it.
        const std::string m = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(m);
    }
}

// ---- values ----

class Azar {
public:
    // Source of all the random values. The same seed gives the same sequence of numbers, so one
    // more draw anywhere shifts every value drawn after it; such a change alters the content and
    // calls for a new VERSION.
    explicit Azar(unsigned long long semilla) : g_(semilla) {}
    // Both ends are included and a must not exceed b. Callers that want an index therefore pass
    // the size minus one.
    int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(g_); }
    double real(double a, double b) { return std::uniform_real_distribution<double>(a, b)(g_); }
    // real() yields values from 0 up to but not including 1, so 0 is never true and 1 always is.
    bool prob(double p) { return real(0, 1) < p; }
    // Each position is equally likely, so a value listed twice comes up twice as often. The tables
    // below use this for their weights.
    template <typename T, std::size_t N>
    const T& de(const std::array<T, N>& a) { return a[static_cast<std::size_t>(entre(0, N - 1))]; }
    // The vector must not be empty, as the upper bound would then be -1.
    template <typename T>
    const T& de(const std::vector<T>& v) { return v[static_cast<std::size_t>(entre(0, static_cast<int>(v.size()) - 1))]; }

private:
    std::mt19937_64 g_;
};

const std::array<const char*, 24> NOMBRES = {"María", "José", "Juan", "Guadalupe", "Luis", "Ana", "Carlos", "Rosa",
                                             "Jorge", "Patricia", "Miguel", "Laura", "Ramón", "Sofía", "Andrés",
                                             "Lucía", "Fernando", "Elena", "Raúl", "Mónica", "Héctor", "Julia",
                                             "Iván", "Beatriz"};
const std::array<const char*, 20> APELLIDOS = {"Hernández", "García", "Martínez", "López", "González", "Pérez",
                                               "Rodríguez", "Sánchez", "Ramírez", "Cruz", "Flores", "Gómez",
                                               "Morales", "Vázquez", "Jiménez", "Reyes", "Díaz", "Torres",
                                               "Gutiérrez", "Ruiz"};
const std::array<const char*, 20> NOMBRES_MASCOTA = {"Firulais", "Michi", "Luna", "Max", "Rocky", "Canela",
                                                     "Pelusa", "Toby", "Nala", "Simba", "Chispa", "Bruno",
                                                     "Lola", "Manchas", "Kira", "Coco", "Ñoño", "Bombón",
                                                     "Thor", "Princesa"};
// The dog appears twice, which makes it two in five of the pets.
const std::array<const char*, 5> ESPECIES = {"Perro", "Perro", "Gato", "Ave", "Conejo"};
const std::array<const char*, 12> BASES_PRODUCTO = {"Croquetas", "Vacuna", "Antibiótico", "Desparasitante",
                                                    "Shampoo", "Collar", "Juguete", "Arena", "Vitaminas",
                                                    "Analgésico", "Pipeta", "Suero"};
const std::array<const char*, 8> PRESENTACIONES = {"1 kg", "2 kg", "500 ml", "250 ml", "10 tabletas",
                                                   "Chico", "Mediano", "Grande"};
// A product's category is picked by the position of its base name, modulo ten: positions 0 and 10
// of BASES_PRODUCTO both fall in "Alimento". The sales benchmark has promotions for "Alimento",
// "Higiene" and "Accesorios", so renaming those would leave its promotions without products.
const std::array<const char*, 10> CATEGORIAS = {"Alimento", "Vacunas", "Antibiótico", "Desparasitantes",
                                                "Higiene", "Accesorios", "Juguetes", "Suplementos",
                                                "Analgésicos", "Material de curación"};
const std::array<const char*, 5> TIPOS_PRODUCTO = {"Patente", "Genéricos (GI)", "Similar", "Natural",
                                                   "Alternativo"};

// Takes a braced list, whose elements are evaluated from left to right. Random draws inside it
// therefore happen in the order they are written.
std::string cat(std::initializer_list<std::string> partes) {
    std::string r;
    for (const auto& p : partes) r += p;
    return r;
}
std::string num(long long v) { return std::to_string(v); }
// Pads to six digits, so 42 becomes 000042; longer numbers are not cut.
std::string seis(long long v) {
    char b[32];
    std::snprintf(b, sizeof b, "%06lld", v);
    return b;
}
std::string fecha(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }
// A day and a number of seconds after midnight as "%Y-%m-%d %H:%M:%S".
std::string momento(const std::string& dia, int segundos) {
    // 35100 seconds gives 09:45:00. The value must stay below 86400, because hours do not carry
    // over into the next day. With fixed widths, comparing these texts also orders them by time.
    char b[32];
    std::snprintf(b, sizeof b, "%s %02d:%02d:%02d", dia.c_str(), segundos / 3600, (segundos / 60) % 60, segundos % 60);
    return b;
}
// 570 minutes gives 09:30.
std::string hhmm(int minutos) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d:%02d", minutos / 60, minutos % 60);
    return b;
}
// Rounds to two decimals, with halves going away from zero: 104.375 becomes 104.38.
double centavos(double v) { return std::round(v * 100.0) / 100.0; }

// Kept in memory so that sales, purchases and the audit log repeat the same names and prices
// without reading the table back. The position in the vector plus one is the row id.
struct Producto {
    std::string nombre;
    double costo, precio;
    bool controlado;
};
// The duration is needed later to size appointments.
struct Servicio {
    std::string nombre;
    double costo;
    int duracion;
};

// Fills an empty schema with data that ends on the day fin. The caller owns the transaction, and
// any failed statement throws. Catalogues come first because later sections refer to them by index
// plus one, which holds only while the tables start empty and the rows go in in order. Sales come
// before shifts and returns, which use the cash and first sale of each day gathered there.
void generar(sqlite3* db, const QDate& fin) {
    // The seed is fixed, so two builds for the same end day and scale hold the same data.
    Azar az(20240611);
    // At scale n the file spans n times five years with n times every count; the staff, the
    // catalogue of services and the busy days' appointments stay as a clinic has them.
    const int n = escala();
    const int VENTAS = cinco_anios::VENTAS * n, PRODUCTOS = cinco_anios::PRODUCTOS * n;
    const int CLIENTES = cinco_anios::CLIENTES * n, MASCOTAS = cinco_anios::MASCOTAS * n;
    const int AUDITORIA = cinco_anios::AUDITORIA * n, CONSULTAS = cinco_anios::CONSULTAS * n;
    const int APLICACIONES = cinco_anios::APLICACIONES * n, CITAS = cinco_anios::CITAS * n;
    // With fin on 2024-06-15 and scale 1 the span starts on 2019-06-16. Counting both ends, it has
    // 1827 days.
    const QDate inicio = fin.addYears(-5 * n).addDays(1);
    const int dias = static_cast<int>(inicio.daysTo(fin)) + 1;
    // Dates are turned to text once, since the loops below use them for every row. Fourteen days
    // beyond today are included for future appointments and follow-up visits.
    std::vector<std::string> dia(static_cast<std::size_t>(dias + 14));
    for (int i = 0; i < dias + 14; ++i) dia[static_cast<std::size_t>(i)] = fecha(inicio.addDays(i));
    // Text of day i, where 0 is the first day and dias - 1 is today. The index is not checked and
    // must stay at or below dias + 13.
    auto d = [&](int i) -> const std::string& { return dia[static_cast<std::size_t>(i)]; };
    // A first name and two surnames, which takes three draws each time.
    auto persona = [&] { return cat({az.de(NOMBRES), " ", az.de(APELLIDOS), " ", az.de(APELLIDOS)}); };
    // The prefix and eight random digits make ten digits in all.
    auto telefono = [&] { return cat({"55", num(az.entre(10000000, 99999999))}); };

    // People and catalogues.
    std::vector<std::string> usuarios = {"admin"};
    for (int i = 1; i < EMPLEADOS; ++i) usuarios.push_back("cajero" + num(i));
    {
        // Hashed once and stored for every employee, so all of them sign in with CONTRASENA.
        const std::string hash = database::_hash_password(QString::fromLatin1(CONTRASENA)).toStdString();
        Insercion ins(db, "INSERT INTO empleados (usuario, password_hash, nombre_completo, es_admin, activo) "
                          "VALUES (?, ?, ?, ?, 1)");
        for (std::size_t i = 0; i < usuarios.size(); ++i) ins(usuarios[i], hash, persona(), i == 0 ? 1 : 0);
    }
    {
        Insercion ins(db, "INSERT INTO doctores (nombre_completo, especialidad, telefono, cedula) VALUES (?, ?, ?, ?)");
        const std::array<const char*, 4> esp = {"Medicina general", "Cirugía", "Dermatología", "Animales exóticos"};
        // The step of 7919 keeps the licence numbers distinct; the third doctor gets 10015838.
        for (int i = 0; i < DOCTORES; ++i) ins("Dr. " + persona(), az.de(esp), telefono(), num(10000000 + i * 7919));
    }
    std::vector<Servicio> servicios;
    {
        Insercion ins(db, "INSERT INTO servicios (nombre, costo, categoria, duracion_minutos, comision_porcentaje, "
                          "costo_estimado) VALUES (?, ?, ?, ?, ?, ?)");
        const std::array<const char*, 6> base = {"Baño", "Corte de pelo", "Vacunación", "Cirugía menor",
                                                 "Limpieza dental", "Radiografía"};
        const std::array<const char*, 5> tam = {"chico", "mediano", "grande", "gigante", "gato"};
        const std::array<int, 6> dur = {30, 60, 15, 90, 45, 30};
        // The remainder picks the service and the quotient the size: i = 8 gives "Vacunación
        // mediano" with 15 minutes. Six services in five sizes allow at most 30 entries. Prices
        // run from 150 to 1150 in steps of 50.
        for (int i = 0; i < SERVICIOS; ++i) {
            const auto b = static_cast<std::size_t>(i % 6);
            Servicio s{cat({base[b], " ", tam[static_cast<std::size_t>(i / 6)]}), 150.0 + 50.0 * az.entre(0, 20), dur[b]};
            // The estimated cost is 30 % of the price, the same share that the sale lines use
            // below.
            ins(s.nombre, s.costo, "Estética", s.duracion, az.de(std::array<double, 3>{0.0, 5.0, 10.0}), centavos(s.costo * 0.3));
            servicios.push_back(s);
        }
    }
    std::vector<std::string> proveedores;
    {
        Insercion ins(db, "INSERT INTO proveedores (nombre, contacto, telefono, correo) VALUES (?, ?, ?, ?)");
        for (int i = 0; i < PROVEEDORES; ++i) {
            // The number at the end keeps the names distinct even when a surname repeats.
            proveedores.push_back(cat({"Distribuidora ", az.de(APELLIDOS), " ", num(i + 1)}));
            ins(proveedores.back(), persona(), telefono(), "ventas" + num(i + 1) + "@proveedor.mx");
        }
    }
    std::vector<Producto> productos;
    std::vector<int> controlados;  // product indexes
    {
        Insercion ins(db,
                      "INSERT INTO productos (codigo, nombre, descripcion, categoria, tipo_producto, precio_costo, "
                      "precio_venta, stock, stock_minimo, controla_stock, alerta_stock, fecha_vencimiento, "
                      "proveedor_id, lote, activo, es_controlado) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < PRODUCTOS; ++i) {
            const auto b = static_cast<std::size_t>(az.entre(0, static_cast<int>(BASES_PRODUCTO.size()) - 1));
            // Cubing the random number favours cheap products within the range from 5 to 800: a
            // draw of 0.5 gives 104.38, not the midpoint. One product in 40 is controlled,
            // starting at index 7.
            Producto p{cat({BASES_PRODUCTO[b], " ", az.de(PRESENTACIONES), " ", num(i + 1)}), centavos(5 + 795 * std::pow(az.real(0, 1), 3)), 0,
                       i % 40 == 7};
            // Set after construction because it depends on the cost: a margin of 20 to 80 %.
            p.precio = centavos(p.costo * az.real(1.2, 1.8));
            // Stock modes: most counted and alerted, some "Omitir alertas", some "Omitir stock".
            const int modo = i % 20;
            // Out of every 20 products, mode 3 has neither stock count nor alerts and mode 11 is
            // counted without alerts. Controlled products have index 7 modulo 20, so they are
            // always counted and alerted.
            const int controla = modo == 3 ? 0 : 1;
            const int alerta = (modo == 3 || modo == 11) ? 0 : 1;
            const int minimo = alerta ? az.entre(1, 8) : 0;
            const int stock = controla ? az.entre(0, 120) : 0;
            std::optional<std::string> vence;
            // One product in three has an expiry date, from 60 days ago to 720 days ahead, so
            // expired, soon expiring and distant cases all occur.
            if (i % 3 == 0) vence = fecha(fin.addDays(az.entre(-60, 720)));
            // The code has 13 digits and is distinct because it contains the index. One product in
            // 50 is inactive, and never a controlled one: those indexes end in 7, the inactive
            // ones in 9.
            ins("750" + num(1000000000LL + i), p.nombre, Nulo{}, CATEGORIAS[b % CATEGORIAS.size()], az.de(TIPOS_PRODUCTO),
                p.costo, p.precio, stock, minimo, controla, alerta, vence, az.entre(1, PROVEEDORES),
                "L" + num(az.entre(1000, 9999)), i % 50 == 49 ? 0 : 1, p.controlado ? 1 : 0);
            if (p.controlado) controlados.push_back(i);
            // The move empties p.nombre, so it comes after the last use of p.
            productos.push_back(std::move(p));
        }
    }
    std::vector<std::string> clientes;
    std::vector<int> descuento;
    {
        Insercion ins(db, "INSERT INTO clientes (nombre, telefono, correo, direccion, descuento) VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < CLIENTES; ++i) {
            clientes.push_back(persona());
            // Indexes ending in 0 get 10 %, those ending in 5 get 5 % and the rest nothing, so a
            // fifth of the customers have a discount.
            descuento.push_back(i % 10 == 0 ? 10 : (i % 10 == 5 ? 5 : 0));
            // Every third customer has no email. The explicit optional type lets the other branch
            // be std::nullopt.
            ins(clientes.back(), telefono(), i % 3 ? std::optional<std::string>("cliente" + num(i) + "@correo.mx") : std::nullopt,
                "Calle " + num(az.entre(1, 300)) + " #" + num(az.entre(1, 999)), descuento.back());
        }
    }
    std::vector<std::string> mascotas;
    std::vector<int> duenio;
    // Pets of each customer by index, so that a sale can pick one that belongs to its buyer.
    std::vector<std::vector<int>> mascotas_de(static_cast<std::size_t>(CLIENTES));
    {
        Insercion ins(db, "INSERT INTO mascotas (cliente_id, nombre, especie, raza, sexo, fecha_nacimiento, peso_kg, "
                          "esterilizado) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < MASCOTAS; ++i) {
            // The first pets go one to each customer in order and the remaining ones to random
            // owners, so some customers have several.
            const int c = i < CLIENTES ? i : az.entre(0, CLIENTES - 1);
            mascotas.push_back(az.de(NOMBRES_MASCOTA));
            duenio.push_back(c);
            mascotas_de[static_cast<std::size_t>(c)].push_back(i);
            ins(c + 1, mascotas.back(), az.de(ESPECIES), "Mestizo", i % 2 ? "Macho" : "Hembra",
                fecha(fin.addDays(-az.entre(60, 5000))), centavos(az.real(0.5, 40)), i % 3 == 0 ? 1 : 0);
        }
    }

    // Sales with their lines, the controlled-drug book, and the cash taken per day for the shifts.
    std::vector<double> efectivo_dia(static_cast<std::size_t>(dias), 0.0);
    // Id of the first sale of each day, with 0 for a day without sales. Returns are attached to
    // these sales.
    std::vector<long long> primera_venta_dia(static_cast<std::size_t>(dias), 0);
    {
        // Goes in with zero totals because the lines need the sale's id first; the statement below
        // fills the totals in once the lines are known.
        Insercion venta(db, "INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, cliente_id, recibido, "
                            "cambio, descuento_porcentaje, descuento_monto, tipo_venta, doctor_nombre, doctor_cedula, "
                            "mascota_id, mascota_nombre, empleado_usuario) "
                            "VALUES (?, 0, 0, ?, ?, ?, NULL, NULL, ?, 0, ?, ?, ?, ?, ?, ?)");
        Insercion cierre(db, "UPDATE ventas SET total = ?, costo_total = ?, recibido = ?, cambio = ?, descuento_monto = ? "
                             "WHERE id = ?");
        Insercion linea(db, "INSERT INTO venta_detalle (venta_id, producto_id, nombre_producto, cantidad, precio_unitario, "
                            "costo_unitario, subtotal, servicio_id, empleado_atendio) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Insercion libro(db, "INSERT INTO registro_controlados (fecha, venta_id, producto_id, nombre_producto, cantidad, "
                            "folio_receta, paciente_nombre, doctor_nombre, doctor_cedula, empleado_usuario) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Twenty entries as weights: 13 cash, 5 card and 2 transfer, that is 65, 25 and 10 %.
        const std::array<const char*, 20> metodos = {"Efectivo", "Efectivo", "Efectivo", "Efectivo", "Efectivo",
                                                     "Efectivo", "Efectivo", "Efectivo", "Efectivo", "Efectivo",
                                                     "Efectivo", "Efectivo", "Efectivo", "Tarjeta", "Tarjeta",
                                                     "Tarjeta", "Tarjeta", "Tarjeta", "Transferencia", "Transferencia"};
        for (int k = 0; k < VENTAS; ++k) {
            // Spreads the sales evenly over the days, in date order, so ids grow with dates. The
            // product is computed in 64 bits because it grows with the square of the scale.
            const int di = static_cast<int>(static_cast<long long>(k) * dias / VENTAS);
            // First sale number of this day, as a division rounded up, and below it the first of
            // the next day. With 10 sales in 4 days, day 1 starts at 3 and ends before 5, so it
            // holds sales 3 and 4.
            const int por_dia_inicio = static_cast<int>((static_cast<long long>(di) * VENTAS + dias - 1) / dias);
            const int por_dia_fin = static_cast<int>((static_cast<long long>(di + 1) * VENTAS + dias - 1) / dias);
            // j is the sale's position within its day and n the number of sales that day; this n
            // hides the scale of the same name inside the loop.
            const int j = k - por_dia_inicio, n = std::max(1, por_dia_fin - por_dia_inicio);
            // The eleven hours from 09:00 to 20:00 are cut into n slots, with one random second
            // inside each. With two sales the second slot starts at 14:30. Times within a day
            // therefore rise with the id and stay inside the hours of the shift.
            const std::string cuando = momento(d(di), 9 * 3600 + (j * 11 * 3600) / n + az.entre(0, 11 * 3600 / n - 1));
            // One sale in 150 has a prescription, starting with number 75.
            const bool con_receta = k % 150 == 75;
            const std::string metodo = az.de(metodos);
            // Holds an index, not an id; one is added when it is stored. About 40 % of the sales
            // have a customer and the rest go to the counter.
            std::optional<int> cliente;
            if (az.prob(0.4)) cliente = az.entre(0, CLIENTES - 1);
            std::optional<int> mascota;
            // A pet is chosen only when the buyer has one, and then half of the time.
            if (cliente && !mascotas_de[static_cast<std::size_t>(*cliente)].empty() && az.prob(0.5))
                mascota = az.de(mascotas_de[static_cast<std::size_t>(*cliente)]);
            const int desc = cliente ? descuento[static_cast<std::size_t>(*cliente)] : 0;
            // Cashiers take turns by sale number and the administrator is skipped. This needs at
            // least two employees.
            const std::string& cajero = usuarios[static_cast<std::size_t>(1 + k % (EMPLEADOS - 1))];
            std::optional<std::string> doctor, cedula;
            // Doctor and licence are filled only here; the controlled-drug book below dereferences
            // both and is reached only for prescription sales.
            if (con_receta) {
                doctor = "Dr. " + persona();
                cedula = num(az.entre(1000000, 9999999));
            }
            const long long vid = venta(cuando, metodo,
                                        cliente ? clientes[static_cast<std::size_t>(*cliente)] : std::string("Cliente Mostrador"),
                                        cliente ? std::optional<int>(*cliente + 1) : std::nullopt, desc,
                                        con_receta ? "CON_RECETA" : "SIN_RECETA", doctor, cedula,
                                        mascota ? std::optional<int>(*mascota + 1) : std::nullopt,
                                        mascota ? std::optional<std::string>(mascotas[static_cast<std::size_t>(*mascota)])
                                                : std::nullopt,
                                        cajero);
            // Sales arrive in day order, so the first id seen for a day is kept.
            if (primera_venta_dia[static_cast<std::size_t>(di)] == 0) primera_venta_dia[static_cast<std::size_t>(di)] = vid;
            // Sales 0 to 4 get 1, 3, 5, 2 and 4 lines, and then the cycle repeats.
            const int lineas = 1 + (k * 7) % 5;  // 1..5, three on average
            double bruto = 0, neto = 0, costo = 0;
            for (int l = 0; l < lineas; ++l) {
                // Kind of line: 0 is the controlled product that opens a prescription sale, 1 a
                // consultation, 2 and 3 a service, and 4 to 20 an ordinary product. Outside class
                // 0 that is 5, 10 and 85 %.
                const int clase = (con_receta && l == 0) ? 0 : az.entre(1, 20);
                const double factor = 1.0 - desc / 100.0;
                if (clase == 0 || clase > 3) {
                    // A controlled product drawn by chance is replaced by the next one. Controlled
                    // indexes are 40 apart, so the next one is ordinary, and the remainder wraps
                    // past the end to index 0, which is ordinary too.
                    int pi = clase == 0 ? az.de(controlados) : az.entre(0, PRODUCTOS - 1);
                    // Controlled drugs go only into prescription sales; their neighbours are not controlled.
                    if (clase != 0 && productos[static_cast<std::size_t>(pi)].controlado) pi = (pi + 1) % PRODUCTOS;
                    const Producto& p = productos[static_cast<std::size_t>(pi)];
                    const int cant = az.entre(1, 3);
                    // Each line is rounded before it is added, so the net amount is the sum of the
                    // stored subtotals.
                    const double sub = centavos(cant * p.precio * factor);
                    linea(vid, pi + 1, p.nombre, cant, p.precio, p.costo, sub, Nulo{}, Nulo{});
                    bruto += cant * p.precio;
                    neto += sub;
                    costo += cant * p.costo;
                    if (p.controlado && con_receta)
                        libro(cuando, vid, pi + 1, p.nombre, cant, "R-" + seis(k), mascota ? mascotas[static_cast<std::size_t>(*mascota)] : persona(),
                              *doctor, *cedula, cajero);
                } else if (clase == 1) {
                    // Same price as costo_consulta in the settings written at the end. The line
                    // has neither product nor service id.
                    const double precio = 350.0;
                    linea(vid, Nulo{}, "Consulta veterinaria", 1, precio, 0.0, centavos(precio * factor), Nulo{}, Nulo{});
                    bruto += precio;
                    neto += centavos(precio * factor);
                } else {
                    const int si = az.entre(0, SERVICIOS - 1);
                    const Servicio& s = servicios[static_cast<std::size_t>(si)];
                    linea(vid, Nulo{}, s.nombre, 1, s.costo, centavos(s.costo * 0.3), centavos(s.costo * factor), si + 1,
                          az.de(usuarios));
                    bruto += s.costo;
                    neto += centavos(s.costo * factor);
                    costo += centavos(s.costo * 0.3);
                }
            }
            // The sale is charged in whole pesos, with halves going up: 187.50 becomes 188.
            const double total = std::floor(neto + 0.5);
            std::optional<double> recibido, cambio;
            if (metodo == "Efectivo") {
                // The customer pays in full hundreds: a total of 230 gives 300 received and 70 in
                // change, and 300 gives no change. Other payment methods leave both columns NULL.
                recibido = std::ceil(total / 100.0) * 100.0;
                cambio = *recibido - total;
                // Summed for the expected cash of the day's shift.
                efectivo_dia[static_cast<std::size_t>(di)] += total;
            }
            // The discount is the list price less what was charged, so it also takes in the
            // rounding to whole pesos.
            cierre(total, centavos(costo), recibido, cambio, centavos(bruto - total), vid);
        }
    }

    // Cash shifts, one a day, with two movements each; the last day's shift is still open.
    {
        Insercion turno(db, "INSERT INTO turnos_caja (empleado_usuario, fecha_apertura, monto_apertura, fecha_cierre, "
                            "monto_esperado, monto_contado, diferencia, notas_cierre) VALUES (?, ?, 500, ?, ?, ?, ?, ?)");
        Insercion mov(db, "INSERT INTO movimientos_caja (fecha, tipo, monto, concepto, empleado_usuario) VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < dias; ++i) {
            // Cashiers rotate by day, and the administrator opens no shift.
            const std::string& u = usuarios[static_cast<std::size_t>(1 + i % (EMPLEADOS - 1))];
            const double entrada = 100.0 * az.entre(1, 5), salida = 50.0 * az.entre(1, 6);
            mov(momento(d(i), 10 * 3600 + az.entre(0, 3600)), "ENTRADA", entrada, "Fondo adicional", u);
            mov(momento(d(i), 15 * 3600 + az.entre(0, 3600)), "SALIDA", salida, "Compra de insumos", u);
            // The closing columns stay NULL for today, which is what leaves the shift open.
            if (i == dias - 1) {
                turno(u, momento(d(i), 8 * 3600 + 55 * 60), Nulo{}, Nulo{}, Nulo{}, Nulo{}, Nulo{});
                continue;
            }
            // Opening amount plus cash sales plus the entry less the withdrawal: 500 + 3200 + 200
            // - 150 gives 3750.
            const double esperado = centavos(500 + efectivo_dia[static_cast<std::size_t>(i)] + entrada - salida);
            // Every 17th shift is 20 short and carries a note; the others balance exactly.
            const double contado = i % 17 == 0 ? esperado - 20 : esperado;
            turno(u, momento(d(i), 8 * 3600 + 55 * 60), momento(d(i), 20 * 3600 + 5 * 60), esperado, contado,
                  centavos(contado - esperado), i % 17 == 0 ? "Faltó cambio" : "");
        }
    }

    // Clinical record.
    {
        Insercion ins(db, "INSERT INTO consultas (mascota_id, doctor_id, fecha, motivo, peso_kg, temperatura, exploracion, "
                          "diagnostico, tratamiento, indicaciones, proxima_revision, empleado_usuario) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const std::array<const char*, 5> motivos = {"Revisión general", "Vómito", "Cojera", "Vacunación", "Comezón"};
        for (int i = 0; i < CONSULTAS; ++i) {
            const int di = static_cast<int>(static_cast<long long>(i) * dias / CONSULTAS);
            std::optional<std::string> revision;
            // One visit in five has a follow-up 7 to 30 days later, capped at the last day held in
            // the date table.
            if (i % 5 == 0) revision = d(std::min(di + az.entre(7, 30), dias + 13));
            ins(az.entre(1, MASCOTAS), az.entre(1, DOCTORES), momento(d(di), az.entre(9 * 3600, 19 * 3600)), az.de(motivos),
                centavos(az.real(1, 40)), centavos(az.real(37.5, 39.5)), "Sin hallazgos relevantes", "Diagnóstico " + num(i % 50),
                "Tratamiento indicado", "Reposo y dieta blanda", revision, az.de(usuarios));
        }
    }
    {
        Insercion ins(db, "INSERT INTO aplicaciones (mascota_id, tipo, nombre, lote, fecha_aplicacion, fecha_refuerzo, "
                          "doctor_id, notas, empleado_usuario) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < APLICACIONES; ++i) {
            const int di = static_cast<int>(static_cast<long long>(i) * dias / APLICACIONES);
            // Of every ten applications six are vaccines, three dewormings and one something else.
            const int t = i % 10;
            const char* tipo = t < 6 ? "vacuna" : (t < 9 ? "desparasitacion" : "otro");
            const char* nombre = t < 6 ? (t % 2 ? "Rabia" : "Séxtuple") : (t < 9 ? "Desparasitante oral" : "Vitamina B");
            // Boosters fall a year (vaccines) or three months (dewormings) later: those of the last months
            // are due around today, older ones are overdue or were given again.
            std::optional<std::string> refuerzo;
            // t has the same parity as i, so the dates go to the even cases: the "Séxtuple"
            // vaccines and two of the three dewormings. The date is computed from inicio because a
            // year ahead can lie beyond the date table.
            if (t < 9 && i % 2 == 0) refuerzo = fecha(inicio.addDays(di + (t < 6 ? 365 : 90)));
            ins(az.entre(1, MASCOTAS), tipo, nombre, "LT" + num(az.entre(100, 999)), d(di), refuerzo, az.entre(1, DOCTORES),
                Nulo{}, az.de(usuarios));
        }
    }

    // Appointments: busy days (today, the next week and some past days) hold 40, the rest share the remainder.
    {
        Insercion ins(db, "INSERT INTO citas (cliente_id, nombre_cliente, telefono, mascota_id, servicio_id, "
                          "empleado_atendio, fecha, hora, duracion_minutos, estado, notas, creada, empleado_creo) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        std::vector<int> ocupados;
        // Today and the seven days after it, then 60 past days 29 days apart, make 68 busy days.
        // The oldest lies 1712 days before today, which fits in five years.
        for (int i = dias - 1; i < dias + 7; ++i) ocupados.push_back(i);
        for (int i = 0; i < 60; ++i) ocupados.push_back(dias - 2 - i * 29);
        // What is left of the total once the busy days are filled; CITAS has to be large enough to
        // cover them.
        const int resto = CITAS - static_cast<int>(ocupados.size()) * CITAS_DIA_OCUPADO;
        std::vector<int> por_dia(static_cast<std::size_t>(dias + 7), 0);
        for (int i : ocupados) por_dia[static_cast<std::size_t>(i)] = CITAS_DIA_OCUPADO;
        std::vector<int> normales;
        for (int i = 0; i < dias - 1; ++i)
            if (por_dia[static_cast<std::size_t>(i)] == 0) normales.push_back(i);
        // Dealt out one by one over the ordinary past days, so their counts differ by at most one.
        for (int r = 0; r < resto; ++r) ++por_dia[static_cast<std::size_t>(normales[static_cast<std::size_t>(r) % normales.size()])];
        // Eight in ten past appointments were attended, one was cancelled and one missed.
        const std::array<const char*, 10> pasados = {"Atendida", "Atendida", "Atendida", "Atendida", "Atendida",
                                                     "Atendida", "Atendida", "Atendida", "Cancelada", "No asistió"};
        for (int i = 0; i < dias + 7; ++i) {
            // Each attending employee gets consecutive 30-minute slots from 09:00, so no two overlap.
            std::vector<int> siguiente(usuarios.size(), 9 * 60);
            for (int c = 0; c < por_dia[static_cast<std::size_t>(i)]; ++c) {
                // Appointments are dealt to the employees in turn, each with a next free time of
                // their own.
                const std::size_t e = static_cast<std::size_t>(c) % usuarios.size();
                const int si = az.entre(0, SERVICIOS - 1);
                // Longer services are cut to 30 minutes to fit the slot, so a 90-minute surgery is
                // booked as 30. A 15-minute vaccination keeps its length.
                const int dur = std::min(30, servicios[static_cast<std::size_t>(si)].duracion);
                // The pet is drawn first and the customer follows from it, so the two belong
                // together.
                const int mi = az.entre(0, MASCOTAS - 1), ci = duenio[static_cast<std::size_t>(mi)];
                const char* estado = i < dias - 1 ? az.de(pasados) : "Programada";
                // Recorded as created three days earlier, or on day 0 for the first days of the
                // span.
                ins(ci + 1, clientes[static_cast<std::size_t>(ci)], telefono(), mi + 1, si + 1, usuarios[e], d(i),
                    hhmm(siguiente[e]), dur, estado, Nulo{}, momento(d(std::max(0, i - 3)), 12 * 3600), usuarios[0]);
                siguiente[e] += 30;
            }
        }
    }

    // Hospital stays: the last five still open.
    {
        Insercion ins(db, "INSERT INTO internamientos (mascota_id, fecha_ingreso, fecha_alta, motivo, area, estado, "
                          "costo_dia, doctor_id, empleado_usuario) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Insercion nota(db, "INSERT INTO internamiento_notas (internamiento_id, fecha, nota, empleado_usuario) VALUES (?, ?, ?, ?)");
        const int estancias = 400;
        for (int i = 0; i < estancias; ++i) {
            const bool abierto = i >= estancias - 5;
            // The five open stays began on the last five days, one on each. Closed ones are spread
            // over the span less its last ten days, so that a discharge three days later is still
            // in the past.
            const int di = abierto ? dias - 1 - (estancias - 1 - i) : static_cast<int>(static_cast<long long>(i) * (dias - 10) / estancias);
            // One closed stay in 25 ends in death, and open stays have no discharge date.
            const long long id = ins(az.entre(1, MASCOTAS), momento(d(di), 11 * 3600),
                                     abierto ? std::nullopt : std::optional<std::string>(momento(d(di + 3), 17 * 3600)),
                                     "Observación", "Jaula " + num(1 + i % 12), abierto ? "Internado" : (i % 25 ? "Alta" : "Fallecido"),
                                     450.0, az.entre(1, DOCTORES), az.de(usuarios));
            for (int n = 0; n < 3; ++n) nota(id, momento(d(di), 12 * 3600 + n * 3600), "Evolución estable", az.de(usuarios));
        }
    }

    // Purchases twice a week with their stock entries, manual stock movements, shopping lists, returns.
    {
        Insercion compra(db, "INSERT INTO compras (fecha, proveedor_id, nombre_proveedor, total, notas, empleado_usuario) "
                             "VALUES (?, ?, ?, 0, NULL, ?)");
        Insercion total(db, "UPDATE compras SET total = ? WHERE id = ?");
        Insercion det(db, "INSERT INTO compra_detalle (compra_id, producto_id, nombre_producto, cantidad, costo_unitario, "
                          "subtotal) VALUES (?, ?, ?, ?, ?, ?)");
        Insercion mov(db, "INSERT INTO movimientos_inventario (fecha, producto_id, nombre_producto, tipo, cantidad, motivo, "
                          "empleado_usuario) VALUES (?, ?, ?, ?, ?, ?, ?)");
        // A purchase every third day. Its total starts at 0 and is set after its eight lines,
        // because they need the purchase's id.
        for (int i = 0; i < dias; i += 3) {
            const int pv = az.entre(0, PROVEEDORES - 1);
            const std::string cuando = momento(d(i), 13 * 3600);
            const long long cid = compra(cuando, pv + 1, proveedores[static_cast<std::size_t>(pv)], usuarios[0]);
            double suma = 0;
            for (int l = 0; l < 8; ++l) {
                const int pi = az.entre(0, PRODUCTOS - 1);
                const Producto& p = productos[static_cast<std::size_t>(pi)];
                const int cant = az.entre(5, 50);
                det(cid, pi + 1, p.nombre, cant, p.costo, centavos(cant * p.costo));
                // Each purchase line also leaves an inventory entry with the same time and a
                // reference to the purchase. These rows are history only: no statement here
                // adjusts productos.stock to match.
                mov(cuando, pi + 1, p.nombre, "ENTRADA", cant, "Compra #" + num(cid), usuarios[0]);
                suma += centavos(cant * p.costo);
            }
            total(centavos(suma), cid);
        }
        for (int i = 0; i < dias; ++i)
            for (int m = 0; m < 3; ++m) {
                const int pi = az.entre(0, PRODUCTOS - 1);
                mov(momento(d(i), az.entre(9 * 3600, 19 * 3600)), pi + 1, productos[static_cast<std::size_t>(pi)].nombre,
                    m == 0 ? "ENTRADA" : "SALIDA", az.entre(1, 10), m == 0 ? "Ajuste de inventario" : "Merma", az.de(usuarios));
            }
        Insercion lista(db, "INSERT INTO listas_compra (nombre, fecha, proveedor_id, nombre_proveedor, comprada, "
                            "empleado_usuario) VALUES (?, ?, ?, ?, ?, ?)");
        Insercion ldet(db, "INSERT INTO lista_compra_detalle (lista_id, producto_id, nombre_producto, cantidad, "
                           "costo_estimado) VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < 20; ++i) {
            const int pv = az.entre(0, PROVEEDORES - 1);
            // Lists go back 30 days at a time from today, and the three newest are still to be
            // bought.
            const long long lid = lista("Pedido " + num(i + 1), momento(d(dias - 1 - i * 30), 10 * 3600), pv + 1,
                                        proveedores[static_cast<std::size_t>(pv)], i < 3 ? 0 : 1, usuarios[0]);
            for (int l = 0; l < 10; ++l) {
                const int pi = az.entre(0, PRODUCTOS - 1);
                ldet(lid, pi + 1, productos[static_cast<std::size_t>(pi)].nombre, az.entre(1, 20), productos[static_cast<std::size_t>(pi)].costo);
            }
        }
        Insercion dev(db, "INSERT INTO devoluciones (venta_id, fecha, motivo, monto_total, empleado_usuario) VALUES (?, ?, ?, ?, ?)");
        // Copies one unit of a product line of the sale. If the sale holds only services or
        // consultations, no row is copied: the total below becomes 0 through COALESCE and the
        // refund inserts nothing.
        Insercion ddet(db, "INSERT INTO devolucion_detalle (devolucion_id, producto_id, nombre_producto, cantidad, "
                           "precio_unitario, subtotal) SELECT ?, producto_id, nombre_producto, 1, precio_unitario, "
                           "precio_unitario FROM venta_detalle WHERE venta_id = ? AND producto_id IS NOT NULL LIMIT 1");
        Insercion reembolso(db, "INSERT INTO movimientos_caja (fecha, tipo, monto, concepto, empleado_usuario) "
                                "SELECT ?, 'SALIDA', subtotal, ?, ? FROM devolucion_detalle WHERE devolucion_id = ?");
        Insercion monto(db, "UPDATE devoluciones SET monto_total = COALESCE((SELECT SUM(subtotal) FROM "
                            "devolucion_detalle WHERE devolucion_id = ?), 0) WHERE id = ?");
        for (int i = 0; i < 300; ++i) {
            // Places a return about every six days at scale 1, always on the first sale of its
            // day.
            const int di = static_cast<int>(static_cast<long long>(i) * dias / 300);
            const long long vid = primera_venta_dia[static_cast<std::size_t>(di)];
            if (vid == 0) continue;
            const std::string cuando = momento(d(di), 19 * 3600 + 30 * 60);
            const long long did = dev(vid, cuando, "Producto defectuoso", 0.0, usuarios[0]);
            // The order counts: the total and the cash refund are both read from the detail row
            // inserted here.
            ddet(did, vid);
            monto(did, did);
            reembolso(cuando, "Devolución venta #" + seis(vid), usuarios[0], did);
        }
    }

    // A few promotions: product percentages and one day promotion, running.
    {
        Insercion ins(db, "INSERT INTO promociones (tipo, producto_id, nombre_producto, porcentaje, dias_semana, alcance, "
                          "alcance_categoria, activo) VALUES (?, ?, ?, ?, ?, ?, ?, 1)");
        // Products are drawn at random, so one may have two promotions. preparar() in the sales
        // benchmark switches all of these off before adding its own.
        for (int i = 0; i < 8; ++i) {
            const int pi = az.entre(0, PRODUCTOS - 1);
            ins("PORCENTAJE_PRODUCTO", pi + 1, productos[static_cast<std::size_t>(pi)].nombre, 10.0, Nulo{}, "TODOS", Nulo{});
        }
        ins("PORCENTAJE_DIA", Nulo{}, Nulo{}, 5.0, "2", "CATEGORIA", "Alimento");
    }

    // The audit log, spread over the five years.
    {
        Insercion ins(db, "INSERT INTO auditoria (fecha, empleado_usuario, accion, entidad, entidad_id, detalle) "
                          "VALUES (?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < AUDITORIA; ++i) {
            const int di = static_cast<int>(static_cast<long long>(i) * dias / AUDITORIA);
            // Steps of 37 seconds that wrap after eleven hours, which keeps entries between 09:00
            // and 20:00.
            const std::string cuando = momento(d(di), 9 * 3600 + (i * 37) % (11 * 3600));
            const int pi = az.entre(0, PRODUCTOS - 1);
            // Two in five entries are product edits, and the other three kinds have one in five
            // each. They are log texts only; no product or appointment is changed by them.
            switch (i % 5) {
            case 0:
            case 1:
                // Prices lose their cents in the cast, hence the fixed ".00" in the text.
                ins(cuando, az.de(usuarios), "EDITAR_PRODUCTO", "producto", pi + 1,
                    "Editó '" + productos[static_cast<std::size_t>(pi)].nombre + "' (costo $" + num(static_cast<long long>(productos[static_cast<std::size_t>(pi)].costo)) + ".00, venta $" +
                        num(static_cast<long long>(productos[static_cast<std::size_t>(pi)].precio)) + ".00, stock " + num(az.entre(0, 100)) + ")");
                break;
            case 2: {
                const int ci = az.entre(0, CITAS - 1);
                ins(cuando, az.de(usuarios), "CAMBIAR_ESTADO_CITA", "citas", ci + 1,
                    clientes[static_cast<std::size_t>(ci % CLIENTES)] + " (" + d(di) + " 10:00): Programada → Atendida");
                break;
            }
            case 3:
                ins(cuando, az.de(usuarios), "ELIMINAR_PRODUCTO", "producto", pi + 1,
                    "Eliminó '" + productos[static_cast<std::size_t>(pi)].nombre + "'");
                break;
            default:
                // The one kind of entry without an employee, stored as NULL.
                ins(cuando, Nulo{}, "TAZUMI_MOVIL", "clientes", az.entre(1, CLIENTES), "Cliente registrado desde el teléfono");
            }
        }
    }

    // Replaces a row if opening the store has already put in a value for the key.
    Insercion cfg(db, "INSERT OR REPLACE INTO config (clave, valor) VALUES (?, ?)");
    cfg("nombre_farmacia", "Clínica Veterinaria Cinco Años");
    cfg("costo_consulta", "350");
    cfg("monto_caja_inicial", "500");
    // Written last, inside the same transaction: its presence means the file is complete.
    cfg(CLAVE_MARCA, num(VERSION) + "|" + fecha(fin));
}

// The marker of a complete file of this version, or nothing.
std::optional<QDate> marca(const QString& ruta) {
    // Any failure means there is no usable file: it does not exist, cannot be opened, has no
    // config table or no marker, or belongs to another version. The caller then builds it. A file
    // of this version gives the last day of its data, as in "2|2024-06-15".
    if (!QFile::exists(ruta)) return std::nullopt;
    sqlite3* db = nullptr;
    std::optional<QDate> r;
    if (sqlite3_open_v2(ruta.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT valor FROM config WHERE clave = ?", -1, &st, nullptr) == SQLITE_OK) {
            // The key is a constant that outlives the statement, so SQLite need not copy it.
            sqlite3_bind_text(st, 1, CLAVE_MARCA, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW) {
                const QString v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                const QStringList partes = v.split(QLatin1Char('|'));
                if (partes.size() == 2 && partes[0] == QString::number(VERSION))
                    r = QDate::fromString(partes[1], QStringLiteral("yyyy-MM-dd"));
            }
        }
        // Does nothing when the prepare failed and the statement is null.
        sqlite3_finalize(st);
    }
    // Also called after a failed open, because SQLite can hand out a handle even then.
    sqlite3_close_v2(db);
    return r;
}

// Builds under a temporary name and renames at the end, so other programs find either no file or a
// complete one at destino. Must be called with the lock held, since the temporary name is the same
// for every process.
void construir(const QString& destino) {
    const QString tmp = destino + QStringLiteral(".construyendo");
    // Clears what an interrupted build may have left.
    QFile::remove(tmp);
    std::fprintf(stderr, "cinco_anios: generando %s ...\n", qPrintable(destino));
    {
        // The store's own opening gives the current schema; the rows go in through raw statements.
        Database base(tmp);
        sqlite3* db = conexion_de(base).handle();
        // Speed is bought with crash protection, which is acceptable for a file that is thrown
        // away unless it is finished. Without foreign keys SQLite checks no references. These
        // settings have to precede BEGIN, because SQLite does not change them inside a
        // transaction.
        exec(db, "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA foreign_keys = OFF");
        exec(db, "BEGIN");
        try {
            // The data ends on the day of the build, and that day is kept in the marker.
            generar(db, reloj::hoy());
            exec(db, "COMMIT");
        } catch (...) {
            // Passes the error on after undoing the inserts. The rename below is then not reached,
            // so destino is untouched.
            exec(db, "ROLLBACK");
            throw;
        }
        // Leaves a database in a single file, with no write-ahead log beside it, so that the
        // rename and the later copies take everything.
        exec(db, "PRAGMA journal_mode = DELETE");
        // Closed before the rename, so nothing holds the file under its old name.
        base.close();
    }
    // QFile::rename() does not overwrite, so an outdated file has to go first.
    QFile::remove(destino);
    if (!QFile::rename(tmp, destino)) throw std::runtime_error("no se pudo mover el archivo generado");
    std::fprintf(stderr, "cinco_anios: listo\n");
}

}  // namespace

// Read once from the environment and then fixed, so that all paths and counts in a run agree. A
// missing, non-numeric or smaller value than 1 counts as 1.
int escala() {
    static const int n = [] {
        bool ok = false;
        const int v = qEnvironmentVariableIntValue("VET_BENCH_ESCALA", &ok);
        return ok && v >= 1 ? v : 1;
    }();
    return n;
}

QString ruta() {
    const QString destino = ruta_final();
    // Quick way out without the lock: the final name only appears once the file is complete.
    if (marca(destino)) return destino;
    // The lock file lives in this folder, so the folder has to exist first.
    QDir().mkpath(carpeta());
    // Several benchmark programs may start at once: one builds, the others wait and reuse.
    QLockFile candado(carpeta() + QStringLiteral("/%1.lock").arg(nombre_base()));
    // A lock must not expire by age, because a large build can take longer than QLockFile's
    // default of 30 seconds.
    candado.setStaleLockTime(0);
    if (!candado.lock()) throw std::runtime_error("no se pudo tomar el candado de /tmp/vet_bench");
    // Checked again because another process may have built the file while this one waited. The
    // lock is released on return.
    if (!marca(destino)) construir(destino);
    return destino;
}

// Day on which the shared file's data ends, building the file first if needed. It can lie before
// today when the file is from an earlier day, so programs that need a matching "today" set the
// clock to it.
QDate ultimo_dia() {
    const auto m = marca(ruta());
    return m ? *m : QDate();
}

// Copies the shared file, which stays unchanged for other programs. The process id in the name
// keeps programs running at the same time apart; within one process each copy needs a different
// nombre.
CopiaDeTrabajo::CopiaDeTrabajo(const QString& nombre) {
    const QString origen = cinco_anios::ruta();
    ruta_ = carpeta() + QStringLiteral("/%1_%2.db").arg(nombre).arg(QCoreApplication::applicationPid());
    // QFile::copy() does not overwrite, and an ended process with the same id may have left a
    // file.
    QFile::remove(ruta_);
    if (!QFile::copy(origen, ruta_)) throw std::runtime_error("no se pudo copiar el archivo de los años de datos");
    QFile archivo(ruta_);
    // The copy takes over the permissions of the original, so write access is set explicitly.
    archivo.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Flushed now, so the copy's write-back does not slow the first timed commits.
    if (archivo.open(QIODevice::ReadWrite)) ::fsync(archivo.handle());
}

// Connections to the copy should be closed by now, as the file is removed by name.
CopiaDeTrabajo::~CopiaDeTrabajo() { QFile::remove(ruta_); }

}  // namespace cinco_anios
